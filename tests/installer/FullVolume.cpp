#include "FullVolume.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace valso::zodi::test
{
namespace
{
constexpr const char* fillerName = ".filler";
}

FullVolume::FullVolume (const juce::File& folderToMountOver) : folder (folderToMountOver)
{
    folder.createDirectory();
    mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m,mode=0755") == 0;
}

FullVolume::~FullVolume()
{
    if (mounted)
        ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
}

bool FullVolume::fill()
{
    const int fd = ::open (folder.getChildFile (fillerName).getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);

    if (fd < 0)
        return false;

    const std::vector<char> block (4096, 'f');
    bool full = false;

    for (int i = 0; i < 4096 && ! full; ++i)
    {
        const auto written = ::write (fd, block.data(), block.size());
        full = written < 0 && errno == ENOSPC;
    }

    ::close (fd);
    return full;
}

bool FullVolume::holdsZeroFilledFile() const
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        if (file.getFileName() == fillerName || file.getSize() == 0)
            continue;

        juce::MemoryBlock contents;

        if (file.loadFileAsData (contents) && contents.getSize() > 0
            && std::all_of (static_cast<const char*> (contents.getData()), static_cast<const char*> (contents.getData()) + contents.getSize(),
                            [] (char c) {
                                return c == 0;
                            }))
            return true;
    }

    return false;
}

} // namespace valso::zodi::test
