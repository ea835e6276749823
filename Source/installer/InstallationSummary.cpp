#include "installer/InstallationSummary.h"

namespace valso::zodi
{
namespace
{
juce::String firstNonEmpty (std::initializer_list<juce::String> candidates)
{
    for (const auto& candidate : candidates)
        if (candidate.isNotEmpty())
            return candidate;

    return {};
}
} // namespace

InstallationSummary InstallationSummary::of (const Facts& facts)
{
    InstallationSummary summary;
    summary.installed = facts.inspection.isComplete (facts.preferences);
    summary.audioUnitInstalled = facts.inspection.audioUnitInstalled;
    summary.vst3Installed = facts.inspection.vst3Installed;

    // Without a catalogue now, the release known from earlier or the version stored by an
    // earlier run stands; the default never offers an update.
    summary.availableVersionLearnt = facts.knownRelease.isNotEmpty() || isLearnt (facts.stored);
    summary.availableVersion = firstNonEmpty ({ facts.knownRelease, facts.stored.availableVersion, ZodiProduct::defaultAvailableVersion });

    if (summary.installed)
    {
        // A complete installation whose bundles carry no version is taken to be the
        // release known to be current, but never the default.
        const auto current = summary.availableVersionLearnt ? summary.availableVersion : juce::String();

        switch (facts.source)
        {
            case VersionSource::remembered:
                summary.installedVersion = firstNonEmpty ({ facts.inspection.installedVersion, facts.stored.installedVersion, current });
                break;
            case VersionSource::beforeRefresh:
                summary.installedVersion = firstNonEmpty ({ facts.inspection.installedVersion, facts.stored.installedVersion });
                break;
            case VersionSource::justInstalled:
                summary.installedVersion = firstNonEmpty ({ facts.knownRelease, facts.inspection.installedVersion });
                break;
        }
    }

    summary.updateAvailable = facts.source != VersionSource::beforeRefresh
        && isUpdate (summary.installed, summary.installedVersion, summary.availableVersion, summary.availableVersionLearnt);
    return summary;
}

ProductState InstallationSummary::applyTo (ProductState stored) const
{
    stored.installed = installed;
    stored.installedVersion = installedVersion;
    stored.availableVersion = availableVersion;
    return stored;
}

} // namespace valso::zodi
