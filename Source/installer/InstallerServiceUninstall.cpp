#include "installer/InstallerService.h"

#include "installer/AdministratorAccess.h"
#include "installer/AdministratorScript.h"
#include "platform/ToolProcess.h"
#include "storage/ValsoPaths.h"

namespace valso::zodi
{
namespace
{
juce::Result removeBundle (const juce::File& bundle)
{
    if (bundle.exists() && ! bundle.deleteRecursively (false))
        return juce::Result::fail ("QUORLA could not be removed from " + bundle.getFullPathName() + ".");

    return juce::Result::ok();
}

bool deleteWithoutPrivileges (const juce::File& bundle)
{
    // deleteRecursively reports success for a missing file; only a bundle that is gone counts.
    return bundle.deleteRecursively (false) && ! bundle.exists();
}
} // namespace

juce::Result InstallerService::removeQuorlaPluginFiles (const juce::File& root)
{
    if (const auto removed = removeBundle (root.getChildFile ("Components").getChildFile ("Quorla.component")); removed.failed())
        return removed;

    return removeBundle (root.getChildFile ("VST3").getChildFile ("Quorla.vst3"));
}

juce::Result InstallerService::uninstallQuorla (RemovalMode mode, const InstallationPreferences& prefs)
{
    if (containsQuorlaPluginFiles (systemPluginRoot()) && AdministratorAccess::runsDirectly())
    {
        if (const auto removed = removeQuorlaPluginFiles (systemPluginRoot()); removed.failed())
            return removed;
    }
    else if (containsQuorlaPluginFiles (systemPluginRoot()))
    {
        if (const auto prompt = AdministratorAccess::checkPromptCanBeShown(); prompt.failed())
            return prompt;

        const auto outcome = ToolProcess::run (AdministratorScript::systemBundleRemoval());

        if (! outcome.started)
            return juce::Result::fail ("Could not open the macOS administrator prompt.");

        if (! outcome.succeeded())
            return juce::Result::fail ("QUORLA was not removed.");
    }

    if (const auto removed = removeQuorlaPluginFiles (userPluginRoot()); removed.failed())
        return removed;

    if (prefs.customVst3Directory.isNotEmpty())
    {
        const auto bundle = juce::File (prefs.customVst3Directory).getChildFile ("Quorla.vst3");

        if (bundle.exists() && ! deleteWithoutPrivileges (bundle))
        {
            if (const auto prompt = AdministratorAccess::checkPromptCanBeShown(); prompt.failed())
                return prompt;

            const auto outcome = ToolProcess::run (AdministratorScript::bundleRemoval (bundle));

            if (! outcome.started)
                return juce::Result::fail ("Could not open the macOS administrator prompt.");

            if (! outcome.succeeded())
                return juce::Result::fail ("QUORLA could not be removed from the custom VST3 directory.");
        }
    }

    const auto state = inspectQuorlaInstallation (prefs);

    if (state.audioUnitInstalled || state.vst3Installed)
        return juce::Result::fail ("QUORLA plug-in files are still present after uninstalling.");

    if (mode == RemovalMode::pluginAndCreativeData)
    {
        const auto creativeData = services::ValsoPaths::dataRoot().getChildFile ("Quorla");

        if (creativeData.exists() && ! creativeData.deleteRecursively (false))
            return juce::Result::fail ("The plugin was removed, but its creative data could not be deleted.");
    }

    return juce::Result::ok();
}

juce::Result InstallerService::uninstallQuorla (RemovalMode mode)
{
    return uninstallQuorla (mode, InstallationPreferences {});
}

} // namespace valso::zodi
