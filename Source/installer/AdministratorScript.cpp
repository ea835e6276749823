#include "installer/AdministratorScript.h"

#include "platform/MacPaths.h"
#include "platform/SystemPaths.h"

namespace valso::zodi
{
namespace
{
juce::StringArray runArgv (const juce::String& line, const juce::StringArray& items)
{
    juce::StringArray arguments { SystemPaths::resolve (MacPaths::scriptingHost), "-e", "on run argv", "-e", line, "-e", "end run" };
    arguments.addArray (items);
    return arguments;
}

bool namesSystemPathsLiterally()
{
    return ! SystemPaths::usesStandInRoot();
}
} // namespace

juce::StringArray AdministratorScript::packageInstaller (const juce::File& choices, const juce::File& package)
{
    const juce::StringArray items { choices.getFullPathName(), package.getFullPathName() };

    if (namesSystemPathsLiterally())
        return runArgv ("do shell script \"/usr/sbin/installer -applyChoiceChangesXML \" & quoted form of (item 1 of argv) & \" -pkg \" & quoted form of (item 2 of argv) & \" -target /\" with administrator privileges",
                        items);

    auto withTools = items;
    withTools.add (SystemPaths::resolve (MacPaths::packageInstaller));
    withTools.add (SystemPaths::resolve (MacPaths::installerTarget));
    return runArgv ("do shell script quoted form of (item 3 of argv) & \" -applyChoiceChangesXML \" & quoted form of (item 1 of argv) & \" -pkg \" & quoted form of (item 2 of argv) & \" -target \" & quoted form of (item 4 of argv) with administrator privileges",
                    withTools);
}

juce::StringArray AdministratorScript::bundleCopy (const juce::File& source, const juce::File& destination)
{
    const juce::StringArray items { destination.getParentDirectory().getFullPathName(), destination.getFullPathName(), source.getFullPathName() };

    if (namesSystemPathsLiterally())
        return runArgv ("do shell script \"/bin/mkdir -p \" & quoted form of (item 1 of argv) & \" && /bin/rm -rf \" & quoted form of (item 2 of argv) & \" && /usr/bin/ditto --rsrc --extattr \" & quoted form of (item 3 of argv) & \" \" & quoted form of (item 2 of argv) with administrator privileges",
                        items);

    auto withTools = items;
    withTools.add (SystemPaths::resolve (MacPaths::copyTool));
    return runArgv ("do shell script \"/bin/mkdir -p \" & quoted form of (item 1 of argv) & \" && /bin/rm -rf \" & quoted form of (item 2 of argv) & \" && \" & quoted form of (item 4 of argv) & \" --rsrc --extattr \" & quoted form of (item 3 of argv) & \" \" & quoted form of (item 2 of argv) with administrator privileges",
                    withTools);
}

juce::StringArray AdministratorScript::systemBundleRemoval()
{
    if (namesSystemPathsLiterally())
        return { SystemPaths::resolve (MacPaths::scriptingHost), "-e",
                 "do shell script \"/bin/rm -rf '/Library/Audio/Plug-Ins/Components/Quorla.component' '/Library/Audio/Plug-Ins/VST3/Quorla.vst3'\" with administrator privileges" };

    return runArgv ("do shell script \"/bin/rm -rf \" & quoted form of (item 1 of argv) & \" \" & quoted form of (item 2 of argv) with administrator privileges",
                    { SystemPaths::resolve (MacPaths::systemAudioUnitBundle), SystemPaths::resolve (MacPaths::systemVst3Bundle) });
}

juce::StringArray AdministratorScript::bundleRemoval (const juce::File& bundle)
{
    return runArgv ("do shell script \"/bin/rm -rf \" & quoted form of (item 1 of argv) with administrator privileges",
                    { bundle.getFullPathName() });
}

} // namespace valso::zodi
