#include "platform/InstanceLock.h"

#include "platform/InstanceBridge.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valso::zodi
{

InstanceLock::InstanceLock()
{
    const auto file = lockFile();

    if (! file.getParentDirectory().createDirectory())
        return;

    // The file itself is never removed: unlinking it while another launch waits for it
    // would let two launches hold locks on two different files.
    const int opened = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);

    if (opened < 0)
        return;

    struct stat info
    {
    };

    if (::fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid()
        || ::flock (opened, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (opened);
        return;
    }

    fd = opened;
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close (fd);
}

juce::File InstanceLock::lockFile()
{
    return InstanceBridge::pipeFile().getSiblingFile ("instance.lock");
}

} // namespace valso::zodi
