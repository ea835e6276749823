#include "installer/InstallerService.h"

// Placeholder bodies; the real installer replaces them.
namespace valso::zodi
{

juce::Result InstallerService::verifyInstaller (const juce::File&, juce::int64, const juce::String&)
{
    return juce::Result::fail ("The installer size did not match the signed catalogue.");
}

juce::Result InstallerService::installQuorla (const juce::File& file, const InstallationPreferences&)
{
    juce::ignoreUnused (file);
    return juce::Result::fail ("The verified macOS installer is not a disk image.");
}

juce::Result InstallerService::installQuorla (const juce::File& file)
{
    return installQuorla (file, InstallationPreferences {});
}

} // namespace valso::zodi
