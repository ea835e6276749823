#pragma once

#include "cli/ZodiCommand.h"
#include "support/LocalZodiService.h"
#include "support/StandInFixture.h"

#include <memory>
#include <utility>
#include <vector>

namespace valso::zodi::test
{

/** A fresh environment with the stand-in tools, the built `zodi` installed beside its
    stand-in root, and (once serve() is called) the local Zodi service.
*/
class CommandLineFixture : public StandInFixture
{
protected:
    struct Finished
    {
        int exitCode = -1;
        juce::String out, err;
    };

    void SetUp() override;
    void TearDown() override;

    /** Starts the local service with releases of the given versions (newest last). */
    void serve (const juce::StringArray& versions);

    /** Runs zodi to its end, against the local service when one runs. */
    Finished zodi (juce::StringArray arguments, const ZodiCommand::Options& options = {}) const;
    /** The address zodi is given with --service, when a service runs. */
    juce::StringArray serviceArguments() const;

    /** zodi status --json, parsed. */
    juce::var statusDocument() const;

    juce::File systemRoot() const { return root().getChildFile ("Library/Audio/Plug-Ins"); }
    juce::File userRoot() const { return environment.home().getChildFile ("Library/Audio/Plug-Ins"); }
    static juce::File cache();
    static juce::File creativeData();
    static juce::File settingsFile();

    /** Places sample bundles of version in the all-users folders. */
    void placeBundles (const juce::String& version, bool audioUnit, bool vst3) const;
    /** The version in a bundle's Info.plist, empty when there is no bundle. */
    static juce::String bundleVersion (const juce::File& bundle);

    /** Writes the app's settings file with the given keys and values. */
    static void writeSettings (const std::vector<std::pair<juce::String, juce::String>>& values);

    juce::File program;
    juce::File releases;
    std::unique_ptr<LocalZodiService> service;
};

} // namespace valso::zodi::test
