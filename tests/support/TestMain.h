#pragma once

#include <memory>

#include <QCoreApplication>
#include <QObject>
#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#endif

// The test classes of a folder share one program, and each runs in a process of its own: the program's first
// argument names the class, the rest is Qt Test's own command line. A class registers itself with
// VRK_TEST_MAIN (the richest application its target links: QApplication, QGuiApplication or QCoreApplication)
// or VRK_TEST_GUILESS_MAIN (always QCoreApplication).
namespace vrktest
{

struct TestClass
{
    const char *name = nullptr;
    const char *sourceFile = nullptr;
    const char *buildDir = nullptr;
    std::unique_ptr<QCoreApplication> (*makeApplication)(int &argc, char **argv) = nullptr;
    void (*initMain)() = nullptr;
    std::unique_ptr<QObject> (*makeTest)() = nullptr;
};

bool registerTestClass(const TestClass &testClass);

template <class Application> std::unique_ptr<QCoreApplication> makeApplication(int &argc, char **argv)
{
    return std::make_unique<Application>(argc, argv);
}

// A class may prepare the process (environment, attributes) before its application exists.
template <class Test> void initMain()
{
    if constexpr (requires { Test::initMain(); }) {
        Test::initMain();
    }
}

template <class Test> std::unique_ptr<QObject> makeTest()
{
    return std::make_unique<Test>();
}

}

#if defined(QT_WIDGETS_LIB)
#define VRK_TEST_RICHEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#define VRK_TEST_RICHEST_APPLICATION QGuiApplication
#else
#define VRK_TEST_RICHEST_APPLICATION QCoreApplication
#endif

#if defined(QT_TESTCASE_BUILDDIR)
#define VRK_TEST_BUILD_DIR QT_TESTCASE_BUILDDIR
#else
#define VRK_TEST_BUILD_DIR nullptr
#endif

#define VRK_TEST_REGISTER(TestObject, Application)                                                                  \
    namespace                                                                                                      \
    {                                                                                                              \
    [[maybe_unused]] const bool vrkRegistered##TestObject = vrktest::registerTestClass({ #TestObject, __FILE__,      \
        VRK_TEST_BUILD_DIR, &vrktest::makeApplication<Application>, &vrktest::initMain<TestObject>,                \
        &vrktest::makeTest<TestObject> });                                                                         \
    }

#define VRK_TEST_MAIN(TestObject) VRK_TEST_REGISTER(TestObject, VRK_TEST_RICHEST_APPLICATION)
#define VRK_TEST_GUILESS_MAIN(TestObject) VRK_TEST_REGISTER(TestObject, QCoreApplication)
