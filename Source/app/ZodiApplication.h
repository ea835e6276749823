#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace valso::zodi
{

class ZodiApplication : public juce::JUCEApplication
{
public:
    ZodiApplication() = default;
    ~ZodiApplication() override = default;

    const juce::String getApplicationName() override { return "Valso Zodi"; }
    const juce::String getApplicationVersion() override { return "0.1.7"; }
    bool moreThanOneInstanceAllowed() override { return false; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
};

} // namespace valso::zodi
