#include "UiTestSupport.h"

#include "storage/ZodiSettings.h"
#include "ui/ReleaseNotesContent.h"

namespace valso::zodi
{

juce::Component& MainComponent::TestAccess::releaseNotesContent (MainComponent& c)
{
    return *c.releaseNotesContent;
}

namespace test
{

juce::PropertiesFile::Options settingsOptions()
{
    return ZodiSettings::fileOptions();
}

void MainComponentTest::writeSettings (const std::map<juce::String, juce::var>& values)
{
    juce::PropertiesFile file (settingsOptions());

    for (const auto& [key, value] : values)
        file.setValue (key, value);

    ASSERT_TRUE (file.save());
}

std::unique_ptr<juce::PropertiesFile> MainComponentTest::storedSettings() const
{
    return std::make_unique<juce::PropertiesFile> (settingsOptions());
}

MainComponent& MainComponentTest::create()
{
    component = std::make_unique<MainComponent> (closedServiceUrl);
    Access::detachFromDesktop (*component);
    component->stopTimer(); // the tests run its ticks themselves
    waitUntilIdle();
    return *component;
}

void MainComponentTest::waitUntilIdle()
{
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    {
                                        return ! Access::model (*component).viewState().busy
                                            && ! Access::viewState (*component).busy;
                                    }));
}

void MainComponentTest::click (juce::ToggleButton& toggle)
{
    toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
}

void MainComponentTest::click (juce::Button& button)
{
    ASSERT_TRUE (button.onClick != nullptr);
    button.onClick();
}

void MainComponentTest::TearDown()
{
    if (component != nullptr)
    {
        EXPECT_TRUE (pumpMessagesUntil ([this]
                                        {
                                            return ! Access::model (*component).viewState().busy;
                                        }));
    }

    component.reset();
}

} // namespace test
} // namespace valso::zodi
