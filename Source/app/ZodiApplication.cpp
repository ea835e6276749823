#include "app/ZodiApplication.h"

#include "platform/InstanceBridge.h"
#include "platform/InstanceLock.h"
#include "ui/MainComponent.h"

namespace valso::zodi
{

ZodiApplication::ZodiApplication() = default;
ZodiApplication::~ZodiApplication() = default;

const juce::String ZodiApplication::getApplicationName()
{
    return applicationName;
}

const juce::String ZodiApplication::getApplicationVersion()
{
    return applicationVersion;
}

bool ZodiApplication::moreThanOneInstanceAllowed()
{
    // Where JUCE's lock is machine-wide and its message never arrives, our own per-user
    // lock and bridge take its place.
    return InstanceBridge::isSupported();
}

void ZodiApplication::initialise (const juce::String&)
{
    if (InstanceBridge::isSupported())
    {
        instanceLock = std::make_unique<InstanceLock>();

        if (! instanceLock->isHeld())
        {
            // This user's Zodi is already running: bring it forward instead.
            InstanceBridge::notifyRunningInstance();
            quit();
            return;
        }
    }

    mainWindow.reset();
    mainWindow = std::make_unique<MainWindow> (getApplicationName());

    // Where JUCE cannot tell a running instance about a later launch, the bridge does.
    if (InstanceBridge::isSupported() && instanceBridge == nullptr)
        instanceBridge = std::make_unique<InstanceBridge> ([this]
                                                           {
                                                               anotherInstanceStarted ({});
                                                           });
}

void ZodiApplication::shutdown()
{
    instanceBridge.reset();
    mainWindow.reset();
    instanceLock.reset();
}

void ZodiApplication::anotherInstanceStarted (const juce::String&)
{
    if (mainWindow != nullptr)
        mainWindow->toFront (true);
}

void ZodiApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
ZodiApplication::MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colour (0xff050505), juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    setResizeLimits (760, 540, 1400, 960);
    setContentOwned (std::make_unique<MainComponent>().release(), true);
    centreWithSize (940, 640);
    setVisible (true);
}

void ZodiApplication::MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

} // namespace valso::zodi
