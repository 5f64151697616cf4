#include "support/TestMain.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QTest>

#include "support/DrainPostedEvents.h"

namespace
{

std::vector<vrktest::TestClass> &testClasses()
{
    static std::vector<vrktest::TestClass> classes;
    return classes;
}

const vrktest::TestClass *findTestClass(const char *name)
{
    for (const vrktest::TestClass &testClass : testClasses()) {
        if (std::strcmp(testClass.name, name) == 0) {
            return &testClass;
        }
    }
    return nullptr;
}

int usage(const char *program)
{
    std::fprintf(stderr, "usage: %s <test class> [Qt Test options and test functions]\ntest classes:\n", program);
    for (const vrktest::TestClass &testClass : testClasses()) {
        std::fprintf(stderr, "  %s\n", testClass.name);
    }
    return 2;
}

}

bool vrktest::registerTestClass(const TestClass &testClass)
{
    testClasses().push_back(testClass);
    return true;
}

int main(int argc, char **argv)
{
    if (argc < 2 || argv[1][0] == '-') {
        return usage(argv[0]);
    }
    const vrktest::TestClass *testClass = findTestClass(argv[1]);
    if (!testClass) {
        std::fprintf(stderr, "%s: no test class %s\n", argv[0], argv[1]);
        return usage(argv[0]);
    }

    // The class runs as if it were its own program: the application name (and with it the settings and data
    // paths of test mode) comes from the program name, so two classes of a folder run side by side never share
    // them.
    std::string program = argv[0];
    const std::string::size_type slash = program.rfind('/');
    program = (slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + testClass->name;
    std::vector<char *> arguments;
    arguments.push_back(program.data());
    for (int i = 2; i < argc; ++i) {
        arguments.push_back(argv[i]);
    }
    arguments.push_back(nullptr);
    int count = argc - 1;

    testClass->initMain();
    const std::unique_ptr<QCoreApplication> application = testClass->makeApplication(count, arguments.data());
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    std::unique_ptr<QObject> test = testClass->makeTest();
    QTest::setMainSourcePath(testClass->sourceFile, testClass->buildDir);
    const int failures = QTest::qExec(test.get(), count, arguments.data());
    // What the last case (or the test object going) left queued runs while the application still exists: posted
    // events are dropped with it, and coroutines waiting on them would never be freed.
    testsupport::drainPostedEvents();
    test.reset();
    testsupport::drainPostedEvents();
    return failures;
}
