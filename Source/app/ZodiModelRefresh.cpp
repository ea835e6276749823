#include "app/ZodiModel.h"

#include "storage/ZodiProduct.h"
#include "storage/ZodiStorage.h"

namespace valso::zodi
{
void ZodiModel::inspectAtConstruction()
{
    const auto summary = InstallationSummary::of ({ InstallerService::inspectQuorlaInstallation (preferences), preferences, ZodiStorage::loadProductState(), {}, InstallationSummary::VersionSource::beforeRefresh });

    const juce::ScopedLock lock (stateLock);
    showInstallation (summary, state);
}

void ZodiModel::start()
{
    run ("Checking your instruments", [this] {
        ReleaseInfo release;
        {
            const juce::ScopedLock lock (stateLock);
            release = latestRelease;
        }

        juce::String errorText;
        std::vector<ReleaseNote> history;

        if (const auto read = api.readQuorlaRelease (InstallerService::platformId(), ZodiApi::invalidCatalogueMessage, release); read.failed())
            errorText = read.getErrorMessage();

        const auto historyResponse = api.releaseHistory (ZodiProduct::productIdentifier);

        if (historyResponse.succeeded())
            ZodiApi::parseReleaseHistory (historyResponse.json, history);

        const auto prefs = installationPreferencesSnapshot();
        const auto summary = InstallationSummary::of ({ InstallerService::inspectQuorlaInstallation (prefs), prefs,
                                                        ZodiStorage::loadProductState(), release.version });

        {
            const juce::ScopedLock lock (stateLock);
            latestRelease = release;
            state.availableVersion = summary.availableVersion;
        }

        rememberInstallation (summary);

        finish ([summary, release, errorText, history = std::move (history)] (ZodiViewState& s) mutable {
            showInstallation (summary, s);
            s.releaseSummary = release.releaseSummary;
            s.releaseHistory = std::move (history);
            s.errorMessage = errorText;
        });
    });
}

void ZodiModel::pollInstallation()
{
    const auto prefs = installationPreferencesSnapshot();
    const auto inspection = InstallerService::inspectQuorlaInstallation (prefs);
    InstallationSummary summary;

    {
        const juce::ScopedLock lock (stateLock);

        // What this run last showed stands for what is remembered.
        ProductState shown;
        shown.installed = state.installed;
        shown.installedVersion = state.installedVersion;
        shown.availableVersion = state.availableVersion;
        summary = InstallationSummary::of ({ inspection, prefs, shown, latestRelease.version });

        if (summary.installed == state.installed && summary.installedVersion == state.installedVersion
            && summary.audioUnitInstalled == state.audioUnitInstalled && summary.vst3Installed == state.vst3Installed
            && summary.updateAvailable == state.updateAvailable)
            return;

        showInstallation (summary, state);
    }

    rememberInstallation (summary);
    sendChangeMessage();
}

void ZodiModel::showInstallation (const InstallationSummary& summary, ZodiViewState& view)
{
    view.installed = summary.installed;
    view.audioUnitInstalled = summary.audioUnitInstalled;
    view.vst3Installed = summary.vst3Installed;
    view.installedVersion = summary.installedVersion;
    view.availableVersion = summary.availableVersion;
    view.updateAvailable = summary.updateAvailable;
}

void ZodiModel::rememberInstallation (const InstallationSummary& summary)
{
    ZodiStorage::saveProductState (summary.applyTo (ZodiStorage::loadProductState()));
}

void ZodiModel::refreshInstallation()
{
    pollInstallation();
}

void ZodiModel::setInstallationPreferences (InstallerService::InstallationPreferences newPreferences)
{
    {
        const juce::ScopedLock lock (stateLock);
        preferences = std::move (newPreferences);
    }

    pollInstallation();
}

InstallerService::InstallationPreferences ZodiModel::installationPreferencesSnapshot() const
{
    const juce::ScopedLock lock (stateLock);
    return preferences;
}

} // namespace valso::zodi
