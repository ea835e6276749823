#include "app/ZodiModel.h"

#include "storage/CustomVst3FolderRecord.h"
#include "storage/ValsoPaths.h"
#include "storage/ZodiStorage.h"

namespace valso::zodi
{
namespace
{
/** Kept before installing, so that an uninstall finds the bundle there even when the
    installation stops half-way or the custom-folder option changes later. */
void rememberCustomVst3Folder (const InstallerService::InstallationPreferences& prefs)
{
    if (prefs.installVst3 && prefs.customVst3Directory.isNotEmpty())
        CustomVst3FolderRecord::save (prefs.customVst3Directory);
}

std::function<void (ZodiViewState&)> failWith (const juce::String& message)
{
    return [message] (ZodiViewState& s)
    {
        s.errorMessage = message;
    };
}
} // namespace

void ZodiModel::installOrUpdate()
{
    ReleaseInfo release;
    InstallerService::InstallationPreferences prefs;

    {
        const juce::ScopedLock lock (stateLock);
        release = latestRelease;
        prefs = preferences;
    }

    runOperation ("Preparing QUORLA", [this, release, prefs]() mutable
         {
             const auto platform = InstallerService::platformId();

             // A release published while the Zodi is open changes the installer the
             // service hands out, so the catalogue is read afresh before every download;
             // only when that fails does the release already known stand.
             if (const auto read = api.readQuorlaRelease (platform, ZodiApi::noInstallerMessage, release); read.wasOk())
             {
                 const juce::ScopedLock lock (stateLock);
                 latestRelease = release;
                 availableVersionLearnt = true;
                 state.availableVersion = release.version;
             }
             else if (release.filename.isEmpty())
             {
                 finish (failWith (read.getErrorMessage()));
                 return;
             }

             const auto authorisation = api.authoriseDownload (platform);

             if (! authorisation.succeeded())
             {
                 finish (failWith (authorisation.error));
                 return;
             }

             const auto token = authorisation.json.isObject() ? authorisation.json["token"].toString() : juce::String();
             const auto downloadPath = authorisation.json.isObject() ? authorisation.json["downloadPath"].toString() : juce::String();

             if (token.isEmpty() || downloadPath.isEmpty())
             {
                 finish (failWith ("Valso Audio returned an invalid download authorisation."));
                 return;
             }

             const auto cache = services::ValsoPaths::installerCache();
             const auto part = cache.getChildFile (release.filename + ".part");
             part.deleteFile();

             const auto downloaded = api.download (downloadPath, token, part, release.size, cancelRequested,
                                                   [this] (double fraction)
                                                   {
                                                       publishProgress (fraction);
                                                   });

             if (downloaded.failed())
             {
                 part.deleteFile();
                 finish (failWith (downloaded.getErrorMessage()));
                 return;
             }

             const auto verified = InstallerService::verifyInstaller (part, release.size, release.sha256);

             if (verified.failed())
             {
                 part.deleteFile();
                 finish (failWith (verified.getErrorMessage()));
                 return;
             }

             const auto installer = cache.getChildFile (release.filename);
             installer.deleteFile();

             if (! part.moveFileTo (installer))
             {
                 part.deleteFile();
                 finish (failWith ("Could not finalise the verified installer."));
                 return;
             }

             publishActivity ("Installing QUORLA");
             rememberCustomVst3Folder (prefs);

             const auto installed = InstallerService::installQuorla (installer, prefs);

             if (installed.failed())
             {
                 finish (failWith (installed.getErrorMessage()));
                 return;
             }

             if (! prefs.keepDownloadedInstallers)
                 installer.deleteFile();

             const auto inspection = InstallerService::inspectQuorlaInstallation (prefs);
             const bool complete = inspection.isComplete (prefs);
             const auto installedVersion = complete ? release.version : juce::String();

             auto stored = ZodiStorage::loadProductState();
             stored.installed = complete;
             stored.installedVersion = installedVersion;
             stored.availableVersion = release.version;
             ZodiStorage::saveProductState (stored);

             finish ([inspection, complete, installedVersion, availableVersion = release.version] (ZodiViewState& s)
                     {
                         s.audioUnitInstalled = inspection.audioUnitInstalled;
                         s.vst3Installed = inspection.vst3Installed;
                         s.installed = complete;
                         s.installedVersion = installedVersion;
                         s.availableVersion = availableVersion;
                         s.updateAvailable = false;
                         s.errorMessage.clear();
                     });
         });
}

void ZodiModel::uninstall (InstallerService::RemovalMode mode)
{
    const auto prefs = installationPreferencesSnapshot();

    runOperation ("Removing QUORLA", [this, mode, prefs]
         {
             const auto removed = InstallerService::uninstallQuorla (mode, prefs);

             if (removed.failed())
             {
                 finish (failWith (removed.getErrorMessage()));
                 return;
             }

             auto stored = ZodiStorage::loadProductState();
             stored.installed = false;
             stored.installedVersion.clear();
             ZodiStorage::saveProductState (stored);
             CustomVst3FolderRecord::save ({});

             finish ([] (ZodiViewState& s)
                     {
                         s.installed = false;
                         s.audioUnitInstalled = false;
                         s.vst3Installed = false;
                         s.updateAvailable = false;
                         s.installedVersion.clear();
                         s.errorMessage.clear();
                     });
         });
}

} // namespace valso::zodi
