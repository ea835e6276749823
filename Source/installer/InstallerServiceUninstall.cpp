#include "installer/InstallerService.h"

#include "installer/AdministratorAccess.h"
#include "installer/AdministratorScript.h"
#include "platform/ToolProcess.h"
#include "storage/CustomVst3FolderRecord.h"
#include "storage/ValsoPaths.h"
#include "storage/ZodiProduct.h"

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

/** The VST3 bundles in every custom folder the Zodi may have installed into: the one in use,
    the one kept in the settings while the option is off, and the one of the last custom
    installation, each once. Only a bundle named exactly "Quorla.vst3" is ever named here.
*/
juce::Array<juce::File> customVst3Bundles (const InstallerService::InstallationPreferences& prefs)
{
    juce::Array<juce::File> bundles;

    for (const auto& folder : { prefs.customVst3Directory, prefs.keptCustomVst3Directory, CustomVst3FolderRecord::load() })
        if (CustomVst3FolderRecord::isUsableFolder (folder))
            bundles.addIfNotAlreadyThere (juce::File (folder).getChildFile (ZodiProduct::vst3BundleName));

    return bundles;
}

juce::Result removeCustomBundle (const juce::File& bundle)
{
    if (! bundle.exists() || deleteWithoutPrivileges (bundle))
        return juce::Result::ok();

    if (const auto prompt = AdministratorAccess::checkPromptCanBeShown(); prompt.failed())
        return prompt;

    const auto outcome = ToolProcess::run (AdministratorScript::bundleRemoval (bundle));

    if (! outcome.started)
        return juce::Result::fail ("Could not open the macOS administrator prompt.");

    if (! outcome.succeeded())
        return juce::Result::fail ("QUORLA could not be removed from the custom VST3 directory.");

    return juce::Result::ok();
}
} // namespace

juce::Result InstallerService::removeQuorlaPluginFiles (const juce::File& root)
{
    if (const auto removed = removeBundle (root.getChildFile ("Components").getChildFile (ZodiProduct::audioUnitBundleName)); removed.failed())
        return removed;

    return removeBundle (root.getChildFile ("VST3").getChildFile (ZodiProduct::vst3BundleName));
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

    for (const auto& bundle : customVst3Bundles (prefs))
        if (const auto removed = removeCustomBundle (bundle); removed.failed())
            return removed;

    // The creative data goes only once no bundle is left anywhere.
    if (isQuorlaPresentAnywhere (prefs))
        return juce::Result::fail ("QUORLA plug-in files are still present after uninstalling.");

    if (mode == RemovalMode::pluginAndCreativeData)
    {
        const auto creativeData = services::ValsoPaths::dataRoot().getChildFile ("Quorla");

        if (creativeData.exists() && ! creativeData.deleteRecursively (false))
            return juce::Result::fail ("The plugin was removed, but its creative data could not be deleted.");
    }

    return juce::Result::ok();
}

bool InstallerService::isQuorlaPresentAnywhere (const InstallationPreferences& prefs)
{
    // Existence only: this also runs on the message thread whenever the product menu opens.
    if (audioUnitInstallDirectory (prefs).getChildFile (ZodiProduct::audioUnitBundleName).exists()
        || vst3InstallDirectory (prefs).getChildFile (ZodiProduct::vst3BundleName).exists())
        return true;

    if (containsQuorlaPluginFiles (systemPluginRoot()) || containsQuorlaPluginFiles (userPluginRoot()))
        return true;

    for (const auto& bundle : customVst3Bundles (prefs))
        if (bundle.exists())
            return true;

    return false;
}

juce::Result InstallerService::uninstallQuorla (RemovalMode mode)
{
    return uninstallQuorla (mode, InstallationPreferences {});
}

} // namespace valso::zodi
