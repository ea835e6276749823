#pragma once

#include "installer/InstallerService.h"
#include "support/StandInFixture.h"

#include <unistd.h>

namespace valso::zodi::test
{

using Prefs = InstallerService::InstallationPreferences;
using Scope = InstallerService::InstallScope;

inline Prefs makePrefs (Scope scope, bool audioUnit, bool vst3, const juce::String& customVst3 = {})
{
    Prefs prefs;
    prefs.scope = scope;
    prefs.installAudioUnit = audioUnit;
    prefs.installVst3 = vst3;
    prefs.customVst3Directory = customVst3;
    return prefs;
}

/** A stand-in root with the tools, plus the folders an installation uses. */
class InstallerTest : public StandInFixture
{
protected:
    juce::File work() const { return environment.folder().getChildFile ("work"); }
    juce::File temporaryFolder() const { return juce::File::getSpecialLocation (juce::File::tempDirectory); }

    juce::File systemBundle (const char* format) const
    {
        return juce::String (format) == "au" ? root().getChildFile ("Library/Audio/Plug-Ins/Components/Quorla.component")
                                             : root().getChildFile ("Library/Audio/Plug-Ins/VST3/Quorla.vst3");
    }

    juce::File userBundle (const char* format) const
    {
        return juce::String (format) == "au" ? environment.home().getChildFile ("Library/Audio/Plug-Ins/Components/Quorla.component")
                                             : environment.home().getChildFile ("Library/Audio/Plug-Ins/VST3/Quorla.vst3");
    }

    int countCalls (const juce::String& call) const
    {
        int count = 0;

        for (const auto& line : recordedCalls (root()))
            if (line.startsWith (call))
                ++count;

        return count;
    }

    /** The installation's mount points and work folders are all gone (stale ones excepted). */
    juce::StringArray leftoverWorkingFolders (const juce::StringArray& stale = {}) const
    {
        juce::StringArray names;

        for (const auto& child : temporaryFolder().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false, "valso-dock-quorla*"))
            if (! stale.contains (child.getFileName()))
                names.add (child.getFileName());

        return names;
    }

    void SetUp() override
    {
        StandInFixture::SetUp();
        work().createDirectory();
    }
};

/** Runs the rest of a scope under an unprivileged effective uid (the process stays able to
    switch back, as its real uid is root). */
class UnprivilegedScope
{
public:
    UnprivilegedScope() : switched (::geteuid() == 0 && ::seteuid (65534) == 0) {}

    ~UnprivilegedScope()
    {
        if (switched)
            [[maybe_unused]]
            const auto restored = ::seteuid (0);
    }

    const bool switched;

    JUCE_DECLARE_NON_COPYABLE (UnprivilegedScope)
};

/** Lets the unprivileged user write a folder (and its files), as the Zodi's user could. */
inline void openToEveryone (const juce::File& folder)
{
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0777);

    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
        ::chmod (child.getFullPathName().toRawUTF8(), child.isDirectory() ? 0777 : 0666);
}

} // namespace valso::zodi::test
