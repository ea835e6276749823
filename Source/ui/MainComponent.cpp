#include "ui/MainComponent.h"

#include "service/ZodiEndpoints.h"
#include "ui/MarkComponent.h"
#include "ui/RefreshButton.h"
#include "ui/ReleaseNotesContent.h"
#include "ui/ZodiLookAndFeel.h"

namespace valso::zodi
{

MainComponent::MainComponent()
    : MainComponent (juce::String (ZodiEndpoints::serviceBaseUrl()))
{
}

MainComponent::MainComponent (const juce::String& serviceBaseUrl)
    : model (serviceBaseUrl)
{
    setOpaque (true);
    setSize (940, 640);
}

MainComponent::~MainComponent()
{
    stopTimer();
    model.removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff050505));
}

void MainComponent::resized()
{
}

void MainComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
}

void MainComponent::timerCallback()
{
}

} // namespace valso::zodi
