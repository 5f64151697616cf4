#include "support/TestMain.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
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

// Whether a thread Qt ran HTTP requests on still exists, by the name Qt gives it (the system keeps 15 bytes).
bool networkThreadRunning()
{
    std::error_code error;
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "QNetworkAccessM") {
            return true;
        }
    }
    return false;
}

// A manager's destruction waits until its thread has left its loop, not until the system thread has run its exit
// handlers, which free OpenSSL's state of that thread: the leak check at exit would find that state still held.
// The system thread leaves /proc once those handlers have run. Bounded: a manager that outlives main keeps its
// thread.
void waitForNetworkThreads()
{
    const QDeadlineTimer deadline(std::chrono::seconds(5));
    while (networkThreadRunning() && !deadline.hasExpired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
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
    std::unique_ptr<QCoreApplication> application = testClass->makeApplication(count, arguments.data());
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi, true);
    std::unique_ptr<QObject> test = testClass->makeTest();
    QTest::setMainSourcePath(testClass->sourceFile, testClass->buildDir);
    const int failures = QTest::qExec(test.get(), count, arguments.data());
    // What the last case (or the test object going) left queued runs while the application still exists: posted
    // events are dropped with it, and coroutines waiting on them would never be freed.
    testsupport::drainPostedEvents();
    test.reset();
    testsupport::drainPostedEvents();
    application.reset();
    waitForNetworkThreads();
    return failures;
}
