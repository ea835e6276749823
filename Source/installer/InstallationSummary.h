#pragma once

#include "installer/InstallerService.h"
#include "storage/ProductState.h"
#include "storage/ZodiProduct.h"

namespace valso::zodi
{

/** What the Zodi says about the instrument's installation: installed or not, which
    version, which version is available and whether that is an update. One rule for the
    start-up refresh, the poll, the end of an install, the command line's status and the
    state file; computed from facts already gathered, without reading or writing anything.
*/
struct InstallationSummary
{
    /** Where the installed version comes from when the bundles do not carry one. */
    enum class VersionSource
    {
        /** The version remembered, then the known release: a refresh, a poll, a status. */
        remembered,
        /** The version remembered only, and no update claimed: what the window shows
            before its first refresh has asked the catalogue, so that nothing it says was
            not seen on disk.
        */
        beforeRefresh,
        /** The release just installed: the remembered version is the one it replaced. */
        justInstalled
    };

    struct Facts
    {
        InstallerService::InstallationState inspection;
        InstallerService::InstallationPreferences preferences;
        /** The state as last remembered (the state file, or the model's own copy of it). */
        ProductState stored;
        /** The current release's version from the catalogue, read now or earlier in this
            run; empty when none was read.
        */
        juce::String knownRelease;
        VersionSource source = VersionSource::remembered;
    };

    static InstallationSummary of (const Facts& facts);

    /** True when an available version came from a catalogue rather than the state
        file's default; a release that really is the default is never newer than what is
        installed, so nothing is lost by treating it as unknown.
    */
    static bool isLearnt (const ProductState& stored)
    {
        return stored.availableVersion.isNotEmpty() && stored.availableVersion != ZodiProduct::defaultAvailableVersion;
    }

    /** The one "is an update available" rule: a complete installation of a known
        version, and a learnt available version that differs from it.
    */
    static bool isUpdate (bool installed, const juce::String& installedVersion, const juce::String& availableVersion, bool learnt)
    {
        return installed && learnt && installedVersion.isNotEmpty() && availableVersion.isNotEmpty()
            && installedVersion != availableVersion;
    }

    /** stored, with this summary's installation and versions, as the state file keeps it. */
    ProductState applyTo (ProductState stored) const;

    bool installed = false;
    bool audioUnitInstalled = false;
    bool vst3Installed = false;
    juce::String installedVersion;
    juce::String availableVersion;
    bool availableVersionLearnt = false;
    bool updateAvailable = false;
};

} // namespace valso::zodi
