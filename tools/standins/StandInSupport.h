#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct archive;

namespace valso::zodi::standin
{

namespace fs = std::filesystem;

/** The stand-in root this tool is installed in: <root>/usr/bin/<tool> or <root>/usr/sbin/<tool>. */
fs::path standInRoot();

/** The folder inside the stand-in root where the stand-ins keep their records and settings. */
fs::path recordFolder();

/** Appends one line to a record file in recordFolder(); false when it could not be written.
    The call and prompt logs ignore that, as a test may run a tool under a user that cannot
    write them. */
bool appendRecord (const std::string& fileName, const std::string& line);

/** Reads a record or setting file in recordFolder(), trimmed; empty when it is missing. */
std::string readSetting (const std::string& fileName);

/** Reads a whole file; false when it cannot be read. */
bool readFile (const fs::path& file, std::string& contents);

/** What an extraction does with symbolic links to folders that already exist below the
    destination (never with links the archive itself makes, which are always refused).
*/
enum class ExistingFolderLinks
{
    refuse,
    /** Installs through them into the folders they point to, as the system installer does
        with a plug-in folder that is a link to another volume. */
    follow
};

/** Extracts every entry of an opened archive reader below destination, refusing absolute
    paths, ".." and paths through symbolic links (but see ExistingFolderLinks). Closes and
    frees the reader.
*/
bool extractArchive (archive* reader, const fs::path& destination, std::string& error,
                     ExistingFolderLinks existingLinks = ExistingFolderLinks::refuse);

/** Opens a file for reading with the given archive format support ("xar", "iso9660", "cpio"),
    accepting any compression filter. Returns nullptr and sets error on failure.
*/
archive* openArchiveFile (const fs::path& file, const std::string& format, std::string& error);

/** The same for an archive held in memory; data must outlive the reader. */
archive* openArchiveMemory (const std::string& data, const std::string& format, std::string& error);

/** Reads the named entries of an archive file into memory (path -> contents). Entries whose
    path matches none of the names are skipped. */
bool readArchiveEntries (const fs::path& file, const std::string& format,
                         const std::vector<std::string>& wantedSuffixes,
                         std::vector<std::pair<std::string, std::string>>& entries,
                         std::string& error);

/** Makes every folder below (and including) folder writable and searchable by its owner, then
    removes everything inside folder, leaving folder itself. */
bool emptyFolder (const fs::path& folder, std::string& error);

/** Prints "<tool>: <message>" on standard error and returns 1. */
int fail (const std::string& tool, const std::string& message);

} // namespace valso::zodi::standin
