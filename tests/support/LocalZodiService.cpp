#include "support/LocalZodiService.h"

#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace valso::zodi::test
{
namespace
{
/** Reads the service's first line ("... listening on http://HOST:PORT/v1") within timeoutMs. */
juce::String readFirstLine (int fd, int timeoutMs)
{
    juce::String line;
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (juce::Time::getMillisecondCounter() < deadline)
    {
        pollfd descriptor { fd, POLLIN, 0 };

        if (::poll (&descriptor, 1, 100) <= 0)
            continue;

        char c = 0;

        if (::read (fd, &c, 1) != 1)
            break;

        if (c == '\n')
            return line;

        line += juce::String::charToString (static_cast<juce::juce_wchar> (static_cast<unsigned char> (c)));
    }

    return line;
}
} // namespace

LocalZodiService::LocalZodiService (const juce::File& releasesFolder, const juce::File& logFile, juce::StringArray extraArguments)
{
    const auto executable = toolsDirectory().getChildFile ("zodi-service");

    juce::StringArray arguments { executable.getFullPathName(), "--port", "0", "--releases", releasesFolder.getFullPathName() };
    arguments.addArray (extraArguments);

    int output[2];

    if (::pipe (output) != 0)
        return;

    logFile.getParentDirectory().createDirectory();
    const auto logPath = logFile.getFullPathName();

    std::vector<std::string> argumentStorage;
    for (const auto& a : arguments)
        argumentStorage.push_back (a.toStdString());

    std::vector<char*> argv;
    for (auto& a : argumentStorage)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid = ::fork();

    if (pid == 0)
    {
        ::dup2 (output[1], STDOUT_FILENO);
        const int log = ::open (logPath.toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log >= 0)
            ::dup2 (log, STDERR_FILENO);
        ::close (output[0]);
        ::close (output[1]);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }

    ::close (output[1]);
    outputFd = output[0];

    if (pid < 0)
        return;

    firstLine = readFirstLine (outputFd, 10000).trim();
    const auto address = firstLine.fromFirstOccurrenceOf ("http://", false, false);
    port = address.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("/", false, false).getIntValue();

    // Keep reading whatever else it prints, so it can never block on a full pipe.
    drain = std::thread ([fd = outputFd] {
        char buffer[4096];
        while (::read (fd, buffer, sizeof (buffer)) > 0)
        {
        }
    });
}

LocalZodiService::~LocalZodiService()
{
    stop();
}

juce::String LocalZodiService::baseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port) + "/v1";
}

int LocalZodiService::stop()
{
    int exitCode = -1;

    if (pid > 0)
    {
        ::kill (pid, SIGTERM);

        int status = 0;
        for (int i = 0; i < 200; ++i)
        {
            if (::waitpid (pid, &status, WNOHANG) == pid)
            {
                exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
                pid = -1;
                break;
            }

            ::usleep (25000);
        }

        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            pid = -1;
        }
    }

    if (drain.joinable())
        drain.join();

    if (outputFd >= 0)
    {
        ::close (outputFd);
        outputFd = -1;
    }

    port = 0;
    return exitCode;
}

} // namespace valso::zodi::test
