/*
 * Runs the benchmark program again in one child process per platform and collects what each child
 * measured. The parent goes through runOnPlatforms, which forks the children one after another and
 * starts a virtual X server for the xcb one; each child saves its figures to a file the parent
 * named in an environment variable, and the parent loads them back. That same variable is how a
 * process knows it is a child, so parent and child share no other state than the environment and
 * the file. The targets are then computed from the collected figures, while the server's CPU time
 * and the profiler are reached from inside a running case.
 */
#include "support/Platforms.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace vantrelisk::bench
{

namespace
{

constexpr const char *figuresVariable = "VRK_BENCH_FIGURES";
constexpr const char *serverVariable = "VRK_BENCH_XSERVER_PID";

std::vector<std::string> platformsToRun()
{
    const char *chosen = std::getenv("VRK_BENCH_PLATFORMS");
    // Unset and empty are treated alike: both mean the two platforms, offscreen first.
    if (!chosen || !*chosen) {
        return { "offscreen", "xcb" };
    }
    std::vector<std::string> platforms;
    std::istringstream names(chosen);
    std::string name;
    while (std::getline(names, name, ',')) {
        // Doubled or trailing commas give empty names, which are dropped: "xcb,,offscreen," yields
        // xcb and offscreen, in that order.
        if (!name.empty()) {
            platforms.push_back(name);
        }
    }
    return platforms;
}

// An X server of our own, on the first free display it finds.
struct XServer
{
    pid_t pid = -1;
    std::string display;

    bool start()
    {
        // The server writes the display number it chose into this pipe, and the read below waits
        // for that, so start() returns only once the display is known.
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) {
            return false;
        }
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(pipeEnds[0]);
            const std::string fd = std::to_string(pipeEnds[1]);
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp",
                static_cast<char *>(nullptr));
            _exit(127);
        }
        // The parent must give up its write end: while it stayed open, the read below would never
        // see the end of the pipe if the server died without writing, and start() would hang.
        close(pipeEnds[1]);
        if (pid < 0) {
            close(pipeEnds[0]);
            return false;
        }
        std::string number;
        char c = 0;
        // One byte at a time up to the newline, so "99\n" becomes display ":99". End of pipe also
        // ends the loop.
        while (read(pipeEnds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(pipeEnds[0]);
        // Nothing was read, as when Xvfb is not installed and the child left with 127. stop()
        // still has to reap that process.
        if (number.empty()) {
            stop();
            return false;
        }
        display = ":" + number;
        return true;
    }

    void stop()
    {
        // The guard matters: kill() with -1 would signal every process this user may signal.
        // Resetting pid afterwards makes a second call, such as the destructor's, do nothing.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    ~XServer() { stop(); }
};

// This program again on `platform`, its figures written to `figuresPath`; true when it ended well.
bool runChild(const std::vector<std::string> &arguments, const std::string &platform, const std::string &figuresPath,
    const XServer *server)
{
    // Flushed before the fork so that the heading the parent printed comes out ahead of the
    // child's own output on the same stream.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        // Set after the fork, so these variables reach the child alone and the parent's
        // environment stays as it was for the next platform.
        setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
        setenv(figuresVariable, figuresPath.c_str(), 1);
        if (server) {
            setenv("DISPLAY", server->display.c_str(), 1);
            setenv(serverVariable, std::to_string(server->pid).c_str(), 1);
        } else {
            // A value inherited from the parent's environment would otherwise make
            // xServerSeconds() read some other process.
            unsetenv(serverVariable);
        }
        std::vector<char *> argv;
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        // The running executable itself, whatever the working directory or PATH. On success execv
        // does not return, so the exit below is reached only on failure.
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    int status = 0;
    // A failed fork, a death by signal and a non-zero exit code all count as not having ended
    // well.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string formatted(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}

bool isPlatformChild()
{
    return std::getenv(figuresVariable) != nullptr;
}

void finishPlatformChild(const MedianReporter &reporter)
{
    if (const char *path = std::getenv(figuresVariable)) {
        if (!reporter.figures().save(path)) {
            std::fprintf(stderr, "the figures could not be written to %s\n", path);
        }
    }
}

std::vector<PlatformRun> runOnPlatforms(int argc, char **argv, const std::string &xcbFilter)
{
    bool ownFilter = false;
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
        // 18 is the length of "--benchmark_filter", so the form with "=pattern" after it matches
        // too.
        ownFilter = ownFilter || std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    }
    // A writable array, because mkdtemp replaces the X's in place with the name it made.
    char folder[] = "/tmp/vrk-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        std::fprintf(stderr, "no folder for the figures\n");
        return {};
    }
    std::vector<PlatformRun> runs;
    for (const std::string &platform : platformsToRun()) {
        // Scoped to one turn of the loop: its destructor stops the server at the end of the turn,
        // on the early continues as well.
        XServer server;
        std::vector<std::string> childArguments = arguments;
        if (platform == "xcb") {
            if (!server.start()) {
                std::fprintf(stderr, "\nxcb: no X server could be started (Xvfb); that run is left out\n");
                continue;
            }
            if (!ownFilter && !xcbFilter.empty()) {
                childArguments.push_back("--benchmark_filter=" + xcbFilter);
            }
            std::printf("\n== xcb, on Xvfb %s ==\n", server.display.c_str());
        } else {
            std::printf("\n== %s ==\n", platform.c_str());
        }
        const std::string figuresPath = std::string(folder) + "/" + platform + ".figures";
        const bool ended = runChild(childArguments, platform, figuresPath, platform == "xcb" ? &server : nullptr);
        std::optional<Figures> figures = Figures::load(figuresPath);
        // Removed whether or not the run succeeded, since rmdir at the end only takes an empty
        // folder.
        std::remove(figuresPath.c_str());
        if (!ended || !figures) {
            std::fprintf(stderr, "\n%s: the run did not finish; its figures are left out\n", platform.c_str());
            continue;
        }
        runs.push_back(PlatformRun { .platform = platform, .figures = std::move(*figures) });
    }
    rmdir(folder);
    return runs;
}

std::optional<double> xServerSeconds()
{
    const char *pid = std::getenv(serverVariable);
    if (!pid || !*pid) {
        return std::nullopt;
    }
    // Every thread's run time in nanoseconds, which the clock ticks of /proc/<pid>/stat are far too coarse for.
    const std::string tasks = std::string("/proc/") + pid + "/task";
    DIR *folder = opendir(tasks.c_str());
    if (!folder) {
        return std::nullopt;
    }
    double seconds = 0;
    while (const dirent *task = readdir(folder)) {
        if (task->d_name[0] == '.') {
            continue;
        }
        // The first number in schedstat is the thread's time on the CPU: 2500000000 adds 2.5
        // seconds. A thread whose file cannot be read adds nothing.
        std::ifstream stat(tasks + "/" + task->d_name + "/schedstat");
        double nanoseconds = 0;
        if (stat >> nanoseconds) {
            seconds += nanoseconds / 1e9;
        }
    }
    closedir(folder);
    return seconds;
}

namespace
{

bool tellProfiler(const char *command)
{
    const char *control = std::getenv("VRK_BENCH_PERF_CTL");
    const char *acknowledge = std::getenv("VRK_BENCH_PERF_ACK");
    if (!control || !acknowledge) {
        return false;
    }
    // The stream is a temporary, so the fifo is closed again at the end of the statement. Opening
    // a fifo waits for its other end, and the read below then holds the caller until the answer
    // arrives, which keeps the measured work from starting early.
    std::ofstream(control) << command << '\n' << std::flush;
    std::string answer;
    std::ifstream(acknowledge) >> answer; // the profiler has done it
    return true;
}

}

ProfiledSpan::ProfiledSpan()
    : m_on(tellProfiler("enable"))
{
}

ProfiledSpan::~ProfiledSpan()
{
    if (m_on) {
        tellProfiler("disable");
    }
}

Target timeTarget(std::string what, std::string benchmark, double factor, std::string unit, double limit)
{
    return Target { .what = std::move(what),
        .figure = [benchmark = std::move(benchmark), factor](
                      const Figures &figures) { return scaled(figures.seconds(benchmark), factor); },
        .unit = std::move(unit),
        .limit = limit };
}

Target counterTarget(std::string what, std::string benchmark, std::string counter, std::string unit, double limit)
{
    return Target { .what = std::move(what),
        .figure = [benchmark = std::move(benchmark), counter = std::move(counter)](
                      const Figures &figures) { return figures.counter(benchmark, counter); },
        .unit = std::move(unit),
        .limit = limit };
}

void printTargets(const std::vector<PlatformRun> &runs, const std::vector<Target> &targets)
{
    std::printf("\nTargets (medians when repeated), each platform's figure and its ratio to the limit:\n");
    for (const Target &target : targets) {
        std::string line;
        bool any = false;
        for (const PlatformRun &run : runs) {
            const std::optional<double> figure = target.figure(run.figures);
            if (!figure) {
                continue;
            }
            any = true;
            char cell[96];
            // The ratio is figure over limit: 8 against a limit of 10 prints 0.80x and met. The
            // comparison is strict, so a figure equal to the limit prints 1.00x and NOT MET.
            std::snprintf(cell, sizeof cell, "  %s %10s = %5.2fx %-7s", run.platform.c_str(),
                formatted(*figure).c_str(), *figure / target.limit, *figure < target.limit ? "met" : "NOT MET");
            line += cell;
        }
        if (any) {
            std::printf(
                "%-58s%s  (target < %g %s)\n", target.what.c_str(), line.c_str(), target.limit, target.unit.c_str());
        }
    }
}

}
