// Stand-in for the macOS copy tool: copies a file tree keeping modes, symbolic links, times
// and extended attributes.
#include "StandInSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace valso::zodi::standin;

namespace
{
const std::string toolName = "ditto";

std::string lastError (const fs::path& path)
{
    return path.string() + ": " + std::strerror (errno);
}

bool copyAttributes (const fs::path& source, const fs::path& destination, std::string& error)
{
    const auto size = ::llistxattr (source.c_str(), nullptr, 0);

    if (size <= 0)
        return true;

    std::vector<char> names (static_cast<size_t> (size));

    if (::llistxattr (source.c_str(), names.data(), names.size()) < 0)
        return true;

    for (size_t offset = 0; offset < names.size();)
    {
        const std::string name (names.data() + offset);
        offset += name.size() + 1;

        const auto valueSize = ::lgetxattr (source.c_str(), name.c_str(), nullptr, 0);

        if (valueSize < 0)
            continue;

        std::vector<char> value (static_cast<size_t> (valueSize) + 1);
        const auto read = ::lgetxattr (source.c_str(), name.c_str(), value.data(), value.size());

        if (read >= 0 && ::lsetxattr (destination.c_str(), name.c_str(), value.data(), static_cast<size_t> (read), 0) != 0 && errno != ENOTSUP)
        {
            error = lastError (destination);
            return false;
        }
    }

    return true;
}

bool copyTimes (const struct stat& info, const fs::path& destination)
{
    const struct timespec times[2] = { info.st_atim, info.st_mtim };
    return ::utimensat (AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool copyFileContents (const fs::path& source, const fs::path& destination, mode_t mode, std::string& error)
{
    const int in = ::open (source.c_str(), O_RDONLY | O_CLOEXEC);

    if (in < 0)
    {
        error = lastError (source);
        return false;
    }

    ::unlink (destination.c_str());
    const int out = ::open (destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode | S_IWUSR);

    if (out < 0)
    {
        error = lastError (destination);
        ::close (in);
        return false;
    }

    std::vector<char> buffer (1 << 20);
    bool ok = true;

    for (;;)
    {
        const auto count = ::read (in, buffer.data(), buffer.size());

        if (count == 0)
            break;

        if (count < 0)
        {
            if (errno == EINTR)
                continue;

            error = lastError (source);
            ok = false;
            break;
        }

        for (ssize_t written = 0; written < count;)
        {
            const auto n = ::write (out, buffer.data() + written, static_cast<size_t> (count - written));

            if (n < 0 && errno == EINTR)
                continue;

            if (n <= 0)
            {
                error = lastError (destination);
                ok = false;
                break;
            }

            written += n;
        }

        if (! ok)
            break;
    }

    ::close (in);

    if (::close (out) != 0 && ok)
    {
        error = lastError (destination);
        ok = false;
    }

    return ok;
}

bool copyTree (const fs::path& source, const fs::path& destination, std::string& error)
{
    struct stat info
    {
    };

    if (::lstat (source.c_str(), &info) != 0)
    {
        error = lastError (source);
        return false;
    }

    if (S_ISLNK (info.st_mode))
    {
        std::vector<char> target (static_cast<size_t> (info.st_size > 0 ? info.st_size : 4096) + 1, 0);
        const auto length = ::readlink (source.c_str(), target.data(), target.size() - 1);
        ::unlink (destination.c_str());

        if (length < 0 || ::symlink (std::string (target.data(), static_cast<size_t> (length)).c_str(), destination.c_str()) != 0)
        {
            error = lastError (destination);
            return false;
        }

        copyTimes (info, destination);
        return true;
    }

    if (S_ISDIR (info.st_mode))
    {
        struct stat existing
        {
        };

        if (::lstat (destination.c_str(), &existing) != 0)
        {
            if (::mkdir (destination.c_str(), 0700) != 0)
            {
                error = lastError (destination);
                return false;
            }
        }
        else if (! S_ISDIR (existing.st_mode))
        {
            error = destination.string() + ": not a folder";
            return false;
        }

        std::error_code code;

        for (const auto& child : fs::directory_iterator (source, code))
            if (! copyTree (child.path(), destination / child.path().filename(), error))
                return false;

        if (code)
        {
            error = source.string() + ": " + code.message();
            return false;
        }
    }
    else if (S_ISREG (info.st_mode))
    {
        if (! copyFileContents (source, destination, info.st_mode & 07777, error))
            return false;
    }
    else
    {
        error = source.string() + ": unsupported file type";
        return false;
    }

    if (! copyAttributes (source, destination, error))
        return false;

    if (::chmod (destination.c_str(), info.st_mode & 07777) != 0)
    {
        error = lastError (destination);
        return false;
    }

    copyTimes (info, destination);
    return true;
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<std::string> paths;

    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);

        if (arg == "--rsrc" || arg == "--extattr" || arg == "--norsrc" || arg == "--noextattr" || arg == "-V")
            continue;

        if (! arg.empty() && arg[0] == '-')
            return fail (toolName, "unknown option " + arg);

        paths.push_back (arg);
    }

    if (paths.size() != 2)
        return fail (toolName, "usage: ditto [--rsrc] [--extattr] SRC DST");

    const fs::path source (paths[0]), destination (paths[1]);
    std::error_code code;

    if (! fs::exists (fs::symlink_status (source, code)))
        return fail (toolName, "can't get real path for source '" + source.string() + "'");

    if (destination.has_parent_path())
        fs::create_directories (destination.parent_path(), code);

    std::string error;

    if (! copyTree (source, destination, error))
        return fail (toolName, error);

    appendRecord ("calls.log", "ditto");
    return 0;
}
