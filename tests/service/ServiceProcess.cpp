#include "ServiceProcess.h"

#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace valso::zodi::test
{

ServiceProcess::ServiceProcess (const juce::File& releases, const juce::File& logFile, const juce::StringArray& extraArguments)
{
    const auto executable = toolsDirectory().getChildFile ("zodi-service").getFullPathName();

    std::vector<std::string> arguments { executable.toStdString(), "--port", "0", "--releases",
                                         releases.getFullPathName().toStdString() };

    for (const auto& argument : extraArguments)
        arguments.push_back (argument.toStdString());

    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    int output[2];

    if (::pipe (output) != 0)
        return;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose (&actions, output[0]);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, logFile.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);

    const auto spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (output[1]);

    if (spawned != 0)
    {
        pid = -1;
        ::close (output[0]);
        return;
    }

    // Read the first line (the address), waiting at most ten seconds.
    std::string line;
    char c = 0;

    while (line.find ('\n') == std::string::npos)
    {
        pollfd entry { output[0], POLLIN, 0 };

        if (::poll (&entry, 1, 10000) <= 0 || ::read (output[0], &c, 1) != 1)
            break;

        line += c;
    }

    ::close (output[0]);

    firstLine = juce::String (line).trim();
    const auto address = firstLine.fromLastOccurrenceOf ("http://", false, false);
    boundPort = address.fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf ("/", false, false).getIntValue();
}

ServiceProcess::~ServiceProcess()
{
    terminate();
}

int ServiceProcess::terminate()
{
    if (pid <= 0)
        return -1;

    ::kill (pid, SIGTERM);

    int status = 0;
    const auto waited = ::waitpid (pid, &status, 0);
    pid = -1;
    boundPort = 0;

    return waited > 0 && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

} // namespace valso::zodi::test
