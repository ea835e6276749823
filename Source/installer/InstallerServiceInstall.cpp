#include "installer/InstallerService.h"

#include "installer/AdministratorScript.h"
#include "platform/FileDigest.h"
#include "platform/MacPaths.h"
#include "platform/SystemPaths.h"
#include "platform/ToolProcess.h"

namespace valso::zodi
{
namespace
{
constexpr int detachTimeoutMs = 10000;

juce::File pickTemporaryFolder (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (name, "", true);
}

/** A folder in the temporary directory that is deleted with everything in it when the
    installation returns. The caller creates it.
*/
class TemporaryDirectory
{
public:
    explicit TemporaryDirectory (const juce::String& name) : folder (pickTemporaryFolder (name)) {}
    ~TemporaryDirectory() { folder.deleteRecursively(); }

    const juce::File& getFile() const noexcept { return folder; }

private:
    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemporaryDirectory)
};

/** The installer's disk image at its mount point. Detaches it (or, never attached, removes
    the mount point) on every return path.
*/
class MountedDiskImage
{
public:
    explicit MountedDiskImage (const juce::File& folder) : mountPoint (folder) {}

    ~MountedDiskImage()
    {
        if (! attached)
        {
            mountPoint.deleteRecursively();
            return;
        }

        const auto detach = ToolProcess::run ({ SystemPaths::resolve (MacPaths::diskImageTool), "detach", mountPoint.getFullPathName() },
                                              detachTimeoutMs);

        // A still-attached image must not be deleted through its mount point.
        if (detach.succeeded())
            mountPoint.deleteRecursively();
    }

    juce::Result attach (const juce::File& image)
    {
        const auto outcome = ToolProcess::run ({ SystemPaths::resolve (MacPaths::diskImageTool), "attach", "-nobrowse", "-readonly",
                                                 "-mountpoint", mountPoint.getFullPathName(), image.getFullPathName() });

        if (! outcome.started)
            return juce::Result::fail ("Could not mount the QUORLA installer.");

        if (! outcome.succeeded())
            return juce::Result::fail ("The QUORLA disk image could not be mounted.");

        attached = true;
        return juce::Result::ok();
    }

    const juce::File& getMountPoint() const noexcept { return mountPoint; }

private:
    const juce::File mountPoint;
    bool attached = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MountedDiskImage)
};

juce::Result writeChoiceChanges (const juce::File& file, bool selectAudioUnit, bool selectVst3)
{
    const juce::String text = juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"
                                            "<plist version=\"1.0\"><array><dict><key>choiceIdentifier</key><string>choice_au</string>"
                                            "<key>choiceAttribute</key><string>selected</string><key>attributeSetting</key><integer>")
        + (selectAudioUnit ? "1" : "0")
        + "</integer></dict><dict><key>choiceIdentifier</key><string>choice_vst3</string>"
          "<key>choiceAttribute</key><string>selected</string><key>attributeSetting</key><integer>"
        + (selectVst3 ? "1" : "0")
        + "</integer></dict></array></plist>";

    if (! file.replaceWithText (text, false, false, "\n"))
        return juce::Result::fail ("Could not prepare QUORLA format choices.");

    return juce::Result::ok();
}

bool outputShowsCancellation (const juce::String& output)
{
    // The scripting host prints its error number in brackets; a bare "-128" may be part of
    // a path such as a volume name.
    return output.containsIgnoreCase ("User canceled") || output.contains ("(-128)");
}

/** Runs a script behind the administrator prompt; a dismissed prompt cancels the installation. */
juce::Result runElevated (const juce::StringArray& arguments, const char* failureMessage)
{
    const auto outcome = ToolProcess::run (arguments);

    if (! outcome.started)
        return juce::Result::fail ("Could not open the macOS administrator prompt.");

    if (outcome.succeeded())
        return juce::Result::ok();

    if (outputShowsCancellation (outcome.output))
        return juce::Result::fail ("Installation was cancelled.");

    return juce::Result::fail (failureMessage);
}

juce::Result runElevatedInstaller (const juce::File& package, const juce::File& choices)
{
    return runElevated (AdministratorScript::packageInstaller (choices, package), "macOS could not install QUORLA.");
}

bool copyWithoutPrivileges (const juce::File& source, const juce::File& destination)
{
    if (! destination.getParentDirectory().createDirectory())
        return false;

    if (destination.exists() && ! destination.deleteRecursively())
        return false;

    return ToolProcess::run ({ SystemPaths::resolve (MacPaths::copyTool), "--rsrc", "--extattr",
                               source.getFullPathName(), destination.getFullPathName() })
        .succeeded();
}

juce::Result copyBundle (const juce::File& source, const juce::File& destination)
{
    if (! source.isDirectory())
        return juce::Result::fail ("The QUORLA installer is missing a selected plug-in format.");

    if (copyWithoutPrivileges (source, destination))
        return juce::Result::ok();

    return runElevated (AdministratorScript::bundleCopy (source, destination), "Could not copy the selected QUORLA plug-in format.");
}
} // namespace

juce::Result InstallerService::verifyInstaller (const juce::File& file, juce::int64 expectedSize, const juce::String& expectedSha256)
{
    if (! file.existsAsFile() || file.getSize() != expectedSize)
        return juce::Result::fail ("The installer size did not match the signed catalogue.");

    // An unreadable file gives no digest, which never matches.
    const auto digest = FileDigest::sha256Hex (file);

    if (digest.isEmpty() || digest != expectedSha256.toLowerCase())
        return juce::Result::fail ("The installer failed its SHA-256 integrity check.");

    return juce::Result::ok();
}

juce::Result InstallerService::installQuorla (const juce::File& file, const InstallationPreferences& prefs)
{
    if (! prefs.hasValidFormatSelection())
        return juce::Result::fail ("Select at least one QUORLA plug-in format in Settings.");

    if (! file.existsAsFile() || ! file.hasFileExtension (".dmg"))
        return juce::Result::fail ("The verified macOS installer is not a disk image.");

    const auto mountPoint = pickTemporaryFolder ("valso-dock-quorla");

    if (! mountPoint.createDirectory())
        return juce::Result::fail ("Could not prepare the QUORLA installer.");

    MountedDiskImage image (mountPoint);

    if (const auto attached = image.attach (file); attached.failed())
        return attached;

    const auto packages = image.getMountPoint().findChildFiles (juce::File::findFiles, true, "*.pkg", juce::File::FollowSymlinks::noCycles);

    if (packages.size() != 1)
        return juce::Result::fail ("The QUORLA disk image did not contain one installer package.");

    const auto& package = packages.getReference (0);
    const bool isSystem = prefs.scope == InstallScope::system;
    const bool audioUnitThroughInstaller = isSystem && prefs.installAudioUnit;
    const bool vst3ThroughInstaller = isSystem && prefs.installVst3 && prefs.customVst3Directory.isEmpty();

    TemporaryDirectory work ("valso-dock-quorla-install");

    if (! work.getFile().createDirectory())
        return juce::Result::fail ("Could not prepare the selected QUORLA formats.");

    if (audioUnitThroughInstaller || vst3ThroughInstaller)
    {
        const auto choices = work.getFile().getChildFile ("choices.plist");

        if (const auto written = writeChoiceChanges (choices, audioUnitThroughInstaller, vst3ThroughInstaller); written.failed())
            return written;

        if (const auto installed = runElevatedInstaller (package, choices); installed.failed())
            return installed;
    }

    const bool copyAudioUnit = prefs.installAudioUnit && ! audioUnitThroughInstaller;
    const bool copyVst3 = prefs.installVst3 && ! vst3ThroughInstaller;

    if (copyAudioUnit || copyVst3)
    {
        const auto expanded = work.getFile().getChildFile ("expanded");

        if (! ToolProcess::run ({ SystemPaths::resolve (MacPaths::packageTool), "--expand-full", package.getFullPathName(), expanded.getFullPathName() })
                  .succeeded())
            return juce::Result::fail ("Could not extract the selected QUORLA formats.");

        if (copyAudioUnit)
        {
            const auto copied = copyBundle (expanded.getChildFile ("Quorla_AU.pkg/Payload/Library/Audio/Plug-Ins/Components/Quorla.component"),
                                            audioUnitInstallDirectory (prefs).getChildFile ("Quorla.component"));

            if (copied.failed())
                return copied;
        }

        if (copyVst3)
        {
            const auto copied = copyBundle (expanded.getChildFile ("Quorla_VST3.pkg/Payload/Library/Audio/Plug-Ins/VST3/Quorla.vst3"),
                                            vst3InstallDirectory (prefs).getChildFile ("Quorla.vst3"));

            if (copied.failed())
                return copied;
        }
    }

    if (! inspectQuorlaInstallation (prefs).isComplete (prefs))
        return juce::Result::fail ("QUORLA installation finished, but a selected format was not found.");

    return juce::Result::ok();
}

juce::Result InstallerService::installQuorla (const juce::File& file)
{
    return installQuorla (file, InstallationPreferences {});
}

} // namespace valso::zodi
