# The headers every translation unit of a target pays for: the standard library and Qt. `kind` is std (no Qt),
# core (QtCore) or widgets.
function(vrk_precompiled_headers_for kind out)
    set(headers <algorithm> <chrono> <functional> <map> <memory> <optional> <string> <string_view> <utility>
        <variant> <vector>)
    if(NOT kind STREQUAL "std")
        list(APPEND headers <QByteArray> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList> <QTimer>
            <QVariant>)
    endif()
    if(kind STREQUAL "widgets")
        list(APPEND headers <QColor> <QFont> <QHBoxLayout> <QLabel> <QPainter> <QPalette> <QPushButton>
            <QVBoxLayout> <QWidget>)
    endif()
    set(${out} ${headers} PARENT_SCOPE)
endfunction()

# One precompiled header of each kind per build tree (targets vrk_pch_std, vrk_pch_core, vrk_pch_widgets), which
# every target of that kind reuses: built once, not once per library. GCC takes a precompiled header only where
# it was made with the same options and with the same definitions of every macro its headers look at; the macros
# that differ between our targets (QT_<module>_LIB beyond the kind's own, QT_TESTCASE_*, VRK_*) are ones these
# headers never test, which is why Qt Test stays out: its headers test QT_TESTCASE_BUILDDIR, which names each test
# program's own folder. Where a header is not taken, GCC says so (-Winvalid-pch, kept a warning: the sources then
# read the headers themselves, slower but the same). ccache hashes every definition of a target that uses a
# precompiled header, so neither these targets nor src/ get the clone's VRK_FIXTURES_DIR: their objects are
# shared between clones. Called once, at the top, after vrk_flags exists.
function(vrk_add_precompiled_headers)
    if(NOT VRK_PRECOMPILED_HEADERS)
        return()
    endif()
    set(kinds std core)
    if(TARGET Qt6::Widgets)
        list(APPEND kinds widgets)
    endif()
    foreach(kind ${kinds})
        set(source "${PROJECT_BINARY_DIR}/vrk_pch/${kind}.cpp")
        file(CONFIGURE OUTPUT "${source}" CONTENT "// Builds the ${kind} precompiled header the other targets reuse.\n")
        add_library(vrk_pch_${kind} STATIC EXCLUDE_FROM_ALL "${source}")
        target_link_libraries(vrk_pch_${kind} PRIVATE vrk_flags)
        if(kind STREQUAL "core")
            target_link_libraries(vrk_pch_${kind} PRIVATE Qt6::Core)
        elseif(kind STREQUAL "widgets")
            target_link_libraries(vrk_pch_${kind} PRIVATE Qt6::Widgets)
        endif()
        set_target_properties(vrk_pch_${kind} PROPERTIES AUTOMOC OFF VRK_NO_FIXTURES ON)
        vrk_precompiled_headers_for(${kind} headers)
        target_precompile_headers(vrk_pch_${kind} PRIVATE ${headers})
    endforeach()
endfunction()

# Whether a target or what it links passes on definitions of a system package (pkg-config's -D_REENTRANT, or
# -pthread, which the C library's headers test): a precompiled header made without them does not fit.
function(vrk_brings_system_definitions target out)
    set(pending ${target})
    set(seen)
    while(pending)
        list(POP_FRONT pending item)
        if(NOT TARGET ${item} OR item IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${item})
        if(item MATCHES "^PkgConfig::")
            get_target_property(options ${item} INTERFACE_COMPILE_OPTIONS)
            if(options MATCHES "(^|;)(-D|-pthread)")
                set(${out} TRUE PARENT_SCOPE)
                return()
            endif()
        endif()
        get_target_property(type ${item} TYPE)
        set(links)
        if(item STREQUAL target AND NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(links ${item} LINK_LIBRARIES)
        else()
            get_target_property(links ${item} INTERFACE_LINK_LIBRARIES)
        endif()
        foreach(link ${links})
            # $<LINK_ONLY:…>, what a static library links privately, is no target and passes on no flags.
            if(TARGET ${link})
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
    set(${out} FALSE PARENT_SCOPE)
endfunction()

# Gives a target the shared precompiled header of its kind (std, core or widgets; see above), unless what it
# links would make GCC reject it: then its sources read the headers themselves. Decided once the calling folder's
# CMakeLists has run, as a folder may link more to its target after creating it.
function(vrk_precompile target kind)
    if(NOT VRK_PRECOMPILED_HEADERS)
        return()
    endif()
    string(REGEX REPLACE "^test-" "" kind "${kind}")
    if(NOT TARGET vrk_pch_${kind})
        return()
    endif()
    # A deferred call reads its arguments when it runs: the values are written into it now.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vrk_reuse_precompiled_header [[${target}]] [[${kind}]])")
endfunction()

function(vrk_reuse_precompiled_header target kind)
    vrk_brings_system_definitions(${target} brings)
    if(brings)
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM vrk_pch_${kind})
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-error=invalid-pch>)
endfunction()

# Leaves VRK_FIXTURES_DIR off the command lines of every target under a folder (see vrk_flags).
function(vrk_without_fixtures dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        set_target_properties(${target} PROPERTIES VRK_NO_FIXTURES ON)
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
        vrk_without_fixtures(${subdir})
    endforeach()
endfunction()

# Compiles a library's sources in batches, so the heavy headers they share are parsed once per batch.
function(vrk_unity target)
    if(VRK_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VRK_UNITY_BATCH})
        # A batch includes its sources, so GCC takes each for a header and warns about every type of theirs in an
        # anonymous namespace that a coroutine frame or lambda holds.
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

# Each folder of src/ is one static library made of the sources it holds, so a folder's owner adds a file
# without touching any other CMakeLists.
function(vrk_add_library name)
    cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    file(GLOB headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    if(sources)
        add_library(${name} STATIC ${sources} ${headers})
        target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE vrk_flags ${A_PRIVATE_DEPS})
        vrk_unity(${name})
        if(A_DEPS MATCHES "Widgets|vrk_")
            vrk_precompile(${name} widgets)
        elseif(A_DEPS MATCHES "Qt6|pellanor_(qt|network|store)")
            vrk_precompile(${name} core)
        else()
            vrk_precompile(${name} std)
        endif()
    else()
        add_library(${name} INTERFACE ${headers})
        target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
        target_link_libraries(${name} INTERFACE ${A_DEPS})
    endif()
endfunction()

# One Qt Test program per test folder, its Test*.cpp sources compiled in batches: the heavy headers they share are
# parsed once per batch, and the folder links and runs moc once. Each class stays its own CTest test of the same
# name, run by asking the program for it. ALONE names test classes whose sources compile on their own, outside
# any batch (helpers of theirs share a name with another source's). The program's target name is left in
# VRK_TEST_PROGRAM, for a folder that adds a library or definition to it.
function(vrk_add_tests)
    cmake_parse_arguments(A "" "TIMEOUT" "LIBS;ENV;LABELS;ALONE" ${ARGN})
    if(NOT A_TIMEOUT)
        set(A_TIMEOUT 300)
    endif()
    file(GLOB tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Test*.cpp")
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
    string(REGEX REPLACE "[/-]" "_" program "${folder}_tests")
    add_executable(${program} ${tests})
    target_link_libraries(${program} PRIVATE ${A_LIBS} vrk_test_main Qt6::Test vrk_flags)
    target_include_directories(${program} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/tests")
    # Every test source names its class with VRK_TEST_MAIN or VRK_TEST_GUILESS_MAIN in place of a main of its own.
    # A batch includes that header ahead of its sources, so the program's moc unit (empty, as each test source
    # includes its own moc output) does not parse it; a source outside any batch gets it by -include.
    set(test_main "${PROJECT_SOURCE_DIR}/tests/support/TestMain.h")
    if(NOT VRK_UNITY)
        target_compile_options(${program} PRIVATE -include "${test_main}")
    endif()
    set_target_properties(${program} PROPERTIES AUTOMOC_EXECUTABLE "${VRK_TEST_MOC}")
    if(VRK_UNITY)
        set_target_properties(${program} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VRK_TEST_UNITY_BATCH}
            UNITY_BUILD_CODE_BEFORE_INCLUDE "#include \"${test_main}\"")
        target_compile_options(${program} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
        foreach(name ${A_ALONE})
            if(NOT EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
                message(FATAL_ERROR "ALONE names ${name}, which has no source here")
            endif()
            set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp" PROPERTIES
                SKIP_UNITY_BUILD_INCLUSION ON COMPILE_OPTIONS "-include;${test_main}")
        endforeach()
    endif()
    if(A_LIBS MATCHES "Widgets|vrk_shared|vrk_shell|vrk_app|vrk_system|vrk_symbols|support_widgets")
        vrk_precompile(${program} test-widgets)
    else()
        vrk_precompile(${program} test-core)
    endif()
    set(environment "QT_QPA_PLATFORM=offscreen")
    foreach(source ${tests})
        get_filename_component(name "${source}" NAME_WE)
        add_test(NAME ${name} COMMAND ${program} ${name})
        set_tests_properties(${name} PROPERTIES
            TIMEOUT ${A_TIMEOUT}
            ENVIRONMENT "${environment};${A_ENV}"
            LABELS "${A_LABELS}")
    endforeach()
    set(VRK_TEST_PROGRAM ${program} PARENT_SCOPE)
endfunction()

# One Google Benchmark executable per Bench*.cpp file of the calling folder.
function(vrk_add_benchmarks)
    cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
    file(GLOB benches CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/Bench*.cpp")
    foreach(source ${benches})
        get_filename_component(name "${source}" NAME_WE)
        add_executable(${name} "${source}")
        target_link_libraries(${name} PRIVATE ${A_LIBS} vrk_bench_support benchmark::benchmark vrk_flags)
        target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src" "${PROJECT_SOURCE_DIR}/benchmarks")
        # CI builds them in the debug tree too, where each program's one source would otherwise parse Qt again.
        if(A_LIBS MATCHES "Qt6|vrk_|bridge_sim|hostile_peer|pellanor_(store|v1|scenes|replace|entertainment)")
            vrk_precompile(${name} core)
        else()
            vrk_precompile(${name} std)
        endif()
        set_property(GLOBAL APPEND PROPERTY VRK_BENCHMARK_TARGETS ${name})
    endforeach()
endfunction()

# One libFuzzer executable, built from fuzz/<name>.cpp, linked only with what it reads.
function(vrk_add_fuzzer name)
    cmake_parse_arguments(A "" "" "LIBS" ${ARGN})
    set(source "${CMAKE_CURRENT_SOURCE_DIR}/${name}.cpp")
    if(NOT EXISTS "${source}")
        return()
    endif()
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE ${A_LIBS} vrk_flags)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/src")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    # A fuzzer declares no QObject: running moc over it would only add a step and an empty translation unit.
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    if(TARGET fuzzers)
        add_dependencies(fuzzers ${name})
    endif()
endfunction()

