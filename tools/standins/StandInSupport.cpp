#include "StandInSupport.h"

#include <archive.h>
#include <archive_entry.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace valso::zodi::standin
{
namespace
{
std::string trim (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r\n");

    if (first == std::string::npos)
        return {};

    const auto last = text.find_last_not_of (" \t\r\n");
    return text.substr (first, last - first + 1);
}

bool isOutside (const std::string& name)
{
    for (const auto& part : fs::path (name))
        if (part == "..")
            return true;

    return false;
}

archive* newReader (const std::string& format)
{
    auto* reader = archive_read_new();
    archive_read_support_filter_all (reader);

    if (format == "xar")
        archive_read_support_format_xar (reader);
    else if (format == "iso9660")
        archive_read_support_format_iso9660 (reader);
    else if (format == "cpio")
        archive_read_support_format_cpio (reader);

    return reader;
}

std::string archiveError (archive* a, const std::string& fallback)
{
    const char* text = archive_error_string (a);
    return text != nullptr ? std::string (text) : fallback;
}
} // namespace

fs::path standInRoot()
{
    std::vector<char> buffer (PATH_MAX + 1, 0);
    const auto length = ::readlink ("/proc/self/exe", buffer.data(), buffer.size() - 1);

    if (length <= 0)
        return fs::current_path();

    // <root>/usr/bin/<tool>: three levels up.
    return fs::path (std::string (buffer.data(), static_cast<size_t> (length))).parent_path().parent_path().parent_path();
}

fs::path recordFolder()
{
    return standInRoot() / "var" / "zodi-standin";
}

bool appendRecord (const std::string& fileName, const std::string& line)
{
    std::error_code ignored;
    fs::create_directories (recordFolder(), ignored);
    std::ofstream out (recordFolder() / fileName, std::ios::app | std::ios::binary);
    out << line << '\n';
    out.close();
    return ! out.fail();
}

std::string readSetting (const std::string& fileName)
{
    std::string contents;

    if (! readFile (recordFolder() / fileName, contents))
        return {};

    return trim (contents);
}

bool readFile (const fs::path& file, std::string& contents)
{
    std::ifstream in (file, std::ios::binary);

    if (! in)
        return false;

    std::ostringstream text;
    text << in.rdbuf();
    contents = text.str();
    return ! in.bad();
}

archive* openArchiveFile (const fs::path& file, const std::string& format, std::string& error)
{
    auto* reader = newReader (format);

    if (archive_read_open_filename (reader, file.c_str(), 1 << 16) != ARCHIVE_OK)
    {
        error = archiveError (reader, "cannot open " + file.string());
        archive_read_free (reader);
        return nullptr;
    }

    return reader;
}

archive* openArchiveMemory (const std::string& data, const std::string& format, std::string& error)
{
    auto* reader = newReader (format);

    if (archive_read_open_memory (reader, data.data(), data.size()) != ARCHIVE_OK)
    {
        error = archiveError (reader, "cannot read the archive");
        archive_read_free (reader);
        return nullptr;
    }

    return reader;
}

namespace
{
/** Reads the next entry's header: false on a corrupt archive, else true with the entry, or with nullptr at the end. */
bool nextEntry (archive* reader, archive_entry*& entry, std::string& error)
{
    const auto status = archive_read_next_header (reader, &entry);

    if (status == ARCHIVE_EOF)
        entry = nullptr;
    else if (status < ARCHIVE_WARN)
        error = archiveError (reader, "corrupt archive");

    return status == ARCHIVE_EOF || status >= ARCHIVE_WARN;
}
} // namespace

namespace
{
/** base / relative, where every existing folder link along the way that the extraction did not
    make itself stands for the folder it points to; the last part only for a folder entry.
*/
fs::path throughFolderLinks (const fs::path& base, const fs::path& relative, bool isFolder, const std::set<fs::path>& madeLinks)
{
    std::vector<fs::path> parts;

    for (const auto& part : relative)
        if (! part.empty() && part != ".")
            parts.push_back (part);

    auto current = base;

    for (size_t i = 0; i < parts.size(); ++i)
    {
        auto next = current / parts[i];
        std::error_code code;

        if ((i + 1 < parts.size() || isFolder) && fs::is_symlink (fs::symlink_status (next, code))
            && madeLinks.count (next) == 0 && fs::is_directory (next, code))
        {
            const auto resolved = fs::canonical (next, code);

            if (! code)
                next = resolved;
        }

        current = next;
    }

    return current;
}
} // namespace

bool extractArchive (archive* reader, const fs::path& destination, std::string& error, ExistingFolderLinks existingLinks)
{
    auto* writer = archive_write_disk_new();
    archive_write_disk_set_options (writer, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_XATTR | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS);
    archive_write_disk_set_standard_lookup (writer);

    // Entries are written below the destination's real path; the entries' own paths are
    // checked here, and libarchive refuses ".." and paths through links they create.
    std::error_code code;
    const auto base = fs::weakly_canonical (fs::absolute (destination), code);
    bool ok = ! code;
    int entries = 0;
    fs::path unfinished;
    std::set<fs::path> madeLinks;

    if (! ok)
        error = "cannot resolve " + destination.string();

    archive_entry* entry = nullptr;

    while (ok && (ok = nextEntry (reader, entry, error)) && entry != nullptr)
    {
        const std::string name = archive_entry_pathname (entry);

        if (name.empty() || name[0] == '/' || isOutside (name))
        {
            error = "refusing the entry " + name;
            ok = false;
            break;
        }

        // The archive's own top folder stands for the destination, which already exists.
        if (name == "." || name == "./")
        {
            archive_read_data_skip (reader);
            continue;
        }

        const bool follow = existingLinks == ExistingFolderLinks::follow;
        const auto type = archive_entry_filetype (entry);
        const auto target = follow ? throughFolderLinks (base, name, type == AE_IFDIR, madeLinks) : base / name;
        archive_entry_set_pathname (entry, target.c_str());

        if (type == AE_IFLNK)
            madeLinks.insert (target);

        if (const char* link = archive_entry_hardlink (entry))
        {
            if (link[0] == '/' || isOutside (link))
            {
                error = std::string ("refusing the link ") + link;
                ok = false;
                break;
            }

            archive_entry_set_hardlink (entry, (follow ? throughFolderLinks (base, link, false, madeLinks) : base / link).c_str());
        }

        // libarchive reports a failed write as a warning; every warning of the writer fails
        // the extraction, or a full volume would leave files that look whole.
        if (archive_write_header (writer, entry) != ARCHIVE_OK)
        {
            error = archiveError (writer, "cannot write " + target.string());
            ok = false;
            break;
        }

        if (archive_entry_size (entry) > 0)
        {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;

            for (;;)
            {
                const auto readStatus = archive_read_data_block (reader, &block, &size, &offset);

                if (readStatus == ARCHIVE_EOF)
                    break;

                if (readStatus < ARCHIVE_WARN)
                {
                    error = archiveError (reader, "corrupt archive data");
                    ok = false;
                    break;
                }

                if (archive_write_data_block (writer, block, size, offset) != ARCHIVE_OK)
                {
                    error = archiveError (writer, "cannot write " + target.string());
                    unfinished = target;
                    ok = false;
                    break;
                }
            }

            if (! ok)
                break;
        }

        if (archive_write_finish_entry (writer) != ARCHIVE_OK)
        {
            error = archiveError (writer, "cannot finish " + target.string());
            unfinished = target;
            ok = false;
            break;
        }

        ++entries;
    }

    if (archive_write_close (writer) != ARCHIVE_OK && ok)
    {
        error = archiveError (writer, "cannot finish the extraction");
        ok = false;
    }

    archive_write_free (writer);
    archive_read_free (reader);

    // Closing the writer pads a file whose data could not be written to its full size with
    // zeros; such a file must not stay behind looking complete.
    if (! unfinished.empty() && fs::is_regular_file (fs::symlink_status (unfinished, code)))
        fs::remove (unfinished, code);

    if (ok && entries == 0)
    {
        error = "the archive is empty";
        ok = false;
    }

    return ok;
}

bool readArchiveEntries (const fs::path& file, const std::string& format,
                         const std::vector<std::string>& wantedSuffixes,
                         std::vector<std::pair<std::string, std::string>>& entries,
                         std::string& error)
{
    auto* reader = openArchiveFile (file, format, error);

    if (reader == nullptr)
        return false;

    bool ok = true;
    archive_entry* entry = nullptr;

    while ((ok = nextEntry (reader, entry, error)) && entry != nullptr)
    {
        const std::string name = archive_entry_pathname (entry);
        bool wanted = false;

        for (const auto& suffix : wantedSuffixes)
            if (name.size() >= suffix.size() && name.compare (name.size() - suffix.size(), suffix.size(), suffix) == 0)
                wanted = true;

        if (! wanted || archive_entry_filetype (entry) != AE_IFREG)
            continue;

        std::string contents;
        char buffer[65536];

        for (;;)
        {
            const auto count = archive_read_data (reader, buffer, sizeof (buffer));

            if (count == 0)
                break;

            if (count < 0)
            {
                error = archiveError (reader, "corrupt archive data");
                ok = false;
                break;
            }

            contents.append (buffer, static_cast<size_t> (count));
        }

        if (! ok)
            break;

        entries.emplace_back (name, std::move (contents));
    }

    archive_read_free (reader);
    return ok;
}

bool emptyFolder (const fs::path& folder, std::string& error)
{
    std::error_code code;

    if (! fs::is_directory (folder, code))
    {
        error = "not a folder: " + folder.string();
        return false;
    }

    // A read-only image leaves read-only folders behind; open them up before removing.
    fs::permissions (folder, fs::perms::owner_all, fs::perm_options::add, code);

    for (auto it = fs::recursive_directory_iterator (folder, code); ! code && it != fs::recursive_directory_iterator(); it.increment (code))
        if (it->is_directory (code) && ! it->is_symlink (code))
            fs::permissions (it->path(), fs::perms::owner_all, fs::perm_options::add, code);

    code.clear();

    for (const auto& child : fs::directory_iterator (folder, code))
    {
        std::error_code removeCode;
        fs::remove_all (child.path(), removeCode);

        if (removeCode)
        {
            error = "cannot remove " + child.path().string() + ": " + removeCode.message();
            return false;
        }
    }

    if (code)
    {
        error = code.message();
        return false;
    }

    return true;
}

int fail (const std::string& tool, const std::string& message)
{
    std::cerr << tool << ": " << message << std::endl;
    return 1;
}

} // namespace valso::zodi::standin
