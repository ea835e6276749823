#include "ReleaseArchives.h"

#include <archive.h>
#include <archive_entry.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace valso::zodi::release
{
namespace
{
struct ArchiveFree
{
    void operator() (archive* a) const noexcept { archive_write_free (a); }
};

struct EntryFree
{
    void operator() (archive_entry* e) const noexcept { archive_entry_free (e); }
};

juce::Result archiveFailure (archive* a, const juce::String& what)
{
    const char* text = archive_error_string (a);
    return juce::Result::fail (what + (text != nullptr ? ": " + juce::String (text) : juce::String()));
}

class Writer
{
public:
    explicit Writer (archive* a) : handle (a) {}

    juce::Result addFolderEntry (const juce::String& path)
    {
        if (path.isEmpty() || ! written.insert (path).second)
            return juce::Result::ok();

        std::unique_ptr<archive_entry, EntryFree> entry (archive_entry_new());
        archive_entry_set_pathname (entry.get(), path.toRawUTF8());
        archive_entry_set_filetype (entry.get(), AE_IFDIR);
        archive_entry_set_perm (entry.get(), 0755);
        archive_entry_set_size (entry.get(), 0);
        archive_entry_set_mtime (entry.get(), juce::Time::currentTimeMillis() / 1000, 0);

        if (archive_write_header (handle, entry.get()) != ARCHIVE_OK)
            return archiveFailure (handle, "cannot add " + path);

        return juce::Result::ok();
    }

    juce::Result addTree (const juce::File& source, const juce::String& path)
    {
        struct stat info
        {
        };

        if (::lstat (source.getFullPathName().toRawUTF8(), &info) != 0)
            return juce::Result::fail ("cannot read " + source.getFullPathName());

        std::unique_ptr<archive_entry, EntryFree> entry (archive_entry_new());
        archive_entry_copy_stat (entry.get(), &info);
        archive_entry_set_pathname (entry.get(), path.toRawUTF8());
        archive_entry_set_uid (entry.get(), 0);
        archive_entry_set_gid (entry.get(), 0);
        archive_entry_set_uname (entry.get(), "root");
        archive_entry_set_gname (entry.get(), "wheel");

        if (S_ISLNK (info.st_mode))
        {
            char target[4096] = {};
            const auto length = ::readlink (source.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);

            if (length < 0)
                return juce::Result::fail ("cannot read the link " + source.getFullPathName());

            archive_entry_set_symlink (entry.get(), target);
            archive_entry_set_size (entry.get(), 0);
        }
        else if (S_ISDIR (info.st_mode))
        {
            archive_entry_set_size (entry.get(), 0);
        }
        else if (! S_ISREG (info.st_mode))
        {
            return juce::Result::fail ("unsupported file type: " + source.getFullPathName());
        }

        written.insert (path);

        if (archive_write_header (handle, entry.get()) != ARCHIVE_OK)
            return archiveFailure (handle, "cannot add " + path);

        if (S_ISREG (info.st_mode))
        {
            juce::FileInputStream in (source);

            if (in.failedToOpen())
                return juce::Result::fail ("cannot read " + source.getFullPathName());

            juce::HeapBlock<char> buffer (1 << 16);

            for (;;)
            {
                const auto count = in.read (buffer.get(), 1 << 16);

                if (count <= 0)
                    break;

                if (archive_write_data (handle, buffer.get(), static_cast<size_t> (count)) != count)
                    return archiveFailure (handle, "cannot write " + path);
            }
        }

        if (S_ISDIR (info.st_mode))
        {
            auto children = source.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false);
            children.sort();

            for (const auto& child : children)
            {
                const auto result = addTree (child, path + "/" + child.getFileName());

                if (result.failed())
                    return result;
            }
        }

        return juce::Result::ok();
    }

private:
    archive* handle;
    std::set<juce::String> written;
};
} // namespace

juce::Result writeArchive (const juce::File& destination, const juce::String& format, const juce::Array<ArchiveTree>& trees)
{
    std::unique_ptr<archive, ArchiveFree> handle (archive_write_new());
    auto* a = handle.get();

    if (format == "cpio-gzip")
    {
        archive_write_set_format_cpio (a);
        archive_write_add_filter_gzip (a);
    }
    else if (format == "xar")
    {
        archive_write_set_format_xar (a);
    }
    else if (format == "iso9660")
    {
        archive_write_set_format_iso9660 (a);
        // Keep the real modes and long names.
        archive_write_set_option (a, "iso9660", "rockridge", "strict");
        archive_write_set_option (a, "iso9660", "volume-id", "QUORLA");
    }
    else
    {
        return juce::Result::fail ("unknown archive format " + format);
    }

    destination.deleteFile();

    if (archive_write_open_filename (a, destination.getFullPathName().toRawUTF8()) != ARCHIVE_OK)
        return archiveFailure (a, "cannot create " + destination.getFullPathName());

    Writer writer (a);

    for (const auto& tree : trees)
    {
        // Payloads list the folders leading to each bundle, as macOS packages do.
        if (format == "cpio-gzip")
        {
            const auto parts = juce::StringArray::fromTokens (tree.pathInArchive, "/", "");
            juce::String prefix;

            for (int i = 0; i < parts.size() - 1; ++i)
            {
                prefix += (prefix.isEmpty() ? "" : "/") + parts[i];

                if (prefix != ".")
                {
                    const auto result = writer.addFolderEntry (prefix);

                    if (result.failed())
                        return result;
                }
            }
        }

        const auto result = writer.addTree (tree.source, tree.pathInArchive);

        if (result.failed())
            return result;
    }

    if (archive_write_close (a) != ARCHIVE_OK)
        return archiveFailure (a, "cannot finish " + destination.getFullPathName());

    return juce::Result::ok();
}

} // namespace valso::zodi::release
