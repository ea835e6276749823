#include "storage/OperationLock.h"

#include "storage/ValsoPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace valso::zodi
{

OperationLock::~OperationLock()
{
    release();
}

juce::File OperationLock::lockFile()
{
    return services::ValsoPaths::dataRoot().getChildFile ("Zodi").getChildFile ("operation.lock");
}

juce::Result OperationLock::acquire()
{
    if (isHeld())
        return juce::Result::ok();

    const auto file = lockFile();

    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("Could not prepare the Valso Zodi operation lock.");

    // Close-on-exec: the installer's child processes must not keep the lock alive.
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);

    if (fd < 0)
        return juce::Result::fail ("Could not prepare the Valso Zodi operation lock.");

    // flock belongs to the open file, so even two locks in one process exclude each other.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return juce::Result::fail ("Another Valso Zodi is installing or removing QUORLA; try again when it has finished.");
    }

    descriptor = fd;
    return juce::Result::ok();
}

void OperationLock::release()
{
    if (descriptor < 0)
        return;

    ::flock (descriptor, LOCK_UN);
    ::close (descriptor);
    descriptor = -1;
}

} // namespace valso::zodi
