// zodi-bench-startup: launches the Zodi on an X display of its own, with a fresh home each
// time, and measures the time from launch to its first mapped window and to the product
// state file written by the start-up refresh. Side by side it times curl reading the same
// two documents. After the last launch it measures the idle CPU and the resident memory.
//   zodi-bench-startup APP STATE_FILE_RELATIVE_TO_CONFIG RUNS IDLE_SECONDS URL...

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double millisecondsSince (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

bool exists (const std::string& path)
{
    struct stat info
    {
    };
    return ::stat (path.c_str(), &info) == 0;
}

pid_t launch (const std::vector<std::string>& arguments, const std::string& home)
{
    const auto pid = ::fork();

    if (pid == 0)
    {
        if (! home.empty())
        {
            ::setenv ("HOME", home.c_str(), 1);
            ::setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        }

        const auto quiet = ::open ("/dev/null", O_WRONLY);
        ::dup2 (quiet, 1);
        ::dup2 (quiet, 2);

        std::vector<char*> argv;

        for (const auto& argument : arguments)
            argv.push_back (const_cast<char*> (argument.c_str()));

        argv.push_back (nullptr);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    return pid;
}

void stop (pid_t pid)
{
    ::kill (pid, SIGTERM);

    for (int i = 0; i < 300; ++i)
    {
        if (::waitpid (pid, nullptr, WNOHANG) == pid)
            return;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

/** utime + stime of a process, in clock ticks. */
long long cpuTicks (pid_t pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;
    std::getline (stat, text);
    const auto end = text.rfind (')');

    if (end == std::string::npos)
        return -1;

    std::istringstream fields (text.substr (end + 2));
    std::string field;
    long long utime = 0, stime = 0;

    for (int index = 3; fields >> field; ++index)
    {
        if (index == 14)
            utime = std::atoll (field.c_str());

        if (index == 15)
        {
            stime = std::atoll (field.c_str());
            break;
        }
    }

    return utime + stime;
}

long residentKiB (pid_t pid)
{
    std::ifstream status ("/proc/" + std::to_string (pid) + "/status");
    std::string line;

    while (std::getline (status, line))
        if (line.rfind ("VmRSS:", 0) == 0)
            return std::stol (line.substr (6));

    return -1;
}

double median (std::vector<double> values)
{
    if (values.empty())
        return -1.0;

    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf (stderr, "usage: zodi-bench-startup APP STATE_FILE_IN_CONFIG RUNS IDLE_SECONDS URL...\n");
        return 2;
    }

    const std::string app = argv[1], stateInConfig = argv[2];
    const int runs = std::max (1, std::atoi (argv[3]));
    const int idleSeconds = std::max (0, std::atoi (argv[4]));
    std::vector<std::string> curlCommand { "/usr/bin/curl", "-s", "-H", "Accept: application/json" };

    for (int i = 5; i < argc; ++i)
    {
        curlCommand.push_back ("-o");
        curlCommand.push_back ("/dev/null");
        curlCommand.push_back (argv[i]);
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return 1;
    }

    XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
    XSync (display, True);

    char workTemplate[] = "/tmp/zodi-bench-startup-XXXXXX";
    const std::string work = ::mkdtemp (workTemplate);
    std::vector<double> windowTimes, readyTimes, curlTimes;
    int failures = 0;

    for (int run = 1; run <= runs; ++run)
    {
        const auto home = work + "/home" + std::to_string (run);
        ::mkdir (home.c_str(), 0700);
        ::mkdir ((home + "/.config").c_str(), 0700);
        const auto stateFile = home + "/.config/" + stateInConfig;

        XSync (display, True);
        const auto start = Clock::now();
        const auto pid = launch ({ app }, home);
        double windowMs = -1.0, readyMs = -1.0;

        while (millisecondsSince (start) < 15000.0 && (windowMs < 0 || readyMs < 0))
        {
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == MapNotify && windowMs < 0)
                    windowMs = millisecondsSince (start);
            }

            if (readyMs < 0 && exists (stateFile))
                readyMs = millisecondsSince (start);

            if (::waitpid (pid, nullptr, WNOHANG) == pid)
            {
                std::fprintf (stderr, "run %d: the Zodi ended early (is another Zodi running?)\n", run);
                break;
            }

            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }

        const auto curlStart = Clock::now();
        const auto curlPid = launch (curlCommand, {});
        int curlStatus = 0;
        ::waitpid (curlPid, &curlStatus, 0);
        const auto curlMs = millisecondsSince (curlStart);

        std::printf ("run %d: window_ms=%.1f ready_ms=%.1f curl_ms=%.1f%s\n", run, windowMs, readyMs, curlMs,
                     curlStatus == 0 ? "" : " (curl failed)");

        if (windowMs < 0 || readyMs < 0)
            ++failures;
        else
        {
            windowTimes.push_back (windowMs);
            readyTimes.push_back (readyMs);
            curlTimes.push_back (curlMs);
        }

        if (run == runs && readyMs >= 0 && idleSeconds > 0 && ::waitpid (pid, nullptr, WNOHANG) == 0)
        {
            // Let the start-up settle, then watch the idle app.
            std::this_thread::sleep_for (std::chrono::seconds (1));
            const auto ticksBefore = cpuTicks (pid);
            std::this_thread::sleep_for (std::chrono::seconds (idleSeconds));
            const auto ticksAfter = cpuTicks (pid);
            const auto cpuPercent = 100.0 * (double) (ticksAfter - ticksBefore) / (double) ::sysconf (_SC_CLK_TCK) / idleSeconds;
            std::printf ("idle: cpu_percent=%.2f over %d s, resident_kib=%ld\n", cpuPercent, idleSeconds, residentKiB (pid));
        }

        stop (pid);
    }

    std::printf ("median over %zu runs: window_ms=%.1f ready_ms=%.1f curl_ms=%.1f ready/curl=%.2fx\n",
                 readyTimes.size(), median (windowTimes), median (readyTimes), median (curlTimes),
                 median (readyTimes) / median (curlTimes));

    XCloseDisplay (display);
    std::system (("rm -rf '" + work + "'").c_str());
    return failures == 0 ? 0 : 1;
}
