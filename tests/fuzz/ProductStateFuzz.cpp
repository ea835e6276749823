// The product state loader fed arbitrary files, then a save of what it loaded and a
// second load that must give the same state back.
#include "storage/ProductId.h"
#include "storage/ValsoPaths.h"
#include "storage/ZodiStorage.h"

#include <cstdlib>

namespace
{
using namespace valso::zodi;

juce::File home;

void removeHome()
{
    home.deleteRecursively();
}

juce::File stateFile()
{
    return valso::services::ValsoPaths::productStateFile (*valso::services::ProductId::fromString ("valso.quorla"));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // A home of its own, so that nothing the target writes reaches the user's folders.
    home = juce::File::createTempFile ("zodi-fuzz-home");

    if (! home.createDirectory())
        std::abort();

    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
    std::atexit (removeHome);

    if (! stateFile().isAChildOf (home) || ! stateFile().getParentDirectory().createDirectory())
        std::abort();

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = stateFile();

    if (! file.replaceWithData (data, size))
        std::abort();

    const auto loaded = ZodiStorage::loadProductState();

    if (loaded.availableVersion.isEmpty())
        std::abort();

    if (! ZodiStorage::saveProductState (loaded).wasOk())
        std::abort();

    const auto reloaded = ZodiStorage::loadProductState();

    if (reloaded.installed != loaded.installed || reloaded.installedVersion != loaded.installedVersion
        || reloaded.availableVersion != loaded.availableVersion)
        std::abort();

    // Nothing but the state file is left beside it.
    if (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories) != 1)
        std::abort();

    return 0;
}
