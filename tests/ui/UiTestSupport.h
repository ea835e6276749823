#pragma once

#include "support/TestEnvironment.h"
#include "ui/ConfirmationWindow.h"
#include "ui/MainComponent.h"
#include "ui/MarkComponent.h"
#include "ui/RefreshButton.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>

namespace valso::zodi
{

/** The tests' window into MainComponent: its state, its children and the result
    handling of its menus, dialogs and chooser, without a window or a desktop.
*/
struct MainComponent::TestAccess
{
#define ZODI_UI_MEMBER(Type, name) \
 static Type& name (MainComponent& c) { return c.name; }

    ZODI_UI_MEMBER (ZodiModel, model)
    ZODI_UI_MEMBER (ZodiViewState, viewState)
    ZODI_UI_MEMBER (juce::Label, wordmarkLabel)
    ZODI_UI_MEMBER (juce::Label, titleLabel)
    ZODI_UI_MEMBER (juce::Label, deviceLabel)
    ZODI_UI_MEMBER (juce::TextButton, languageButton)
    ZODI_UI_MEMBER (juce::TextButton, settingsButton)
    ZODI_UI_MEMBER (juce::Label, instrumentsHeading)
    ZODI_UI_MEMBER (juce::Label, productNameLabel)
    ZODI_UI_MEMBER (juce::Label, productDescriptionLabel)
    ZODI_UI_MEMBER (juce::Label, statusBadgeLabel)
    ZODI_UI_MEMBER (juce::Label, versionLabel)
    ZODI_UI_MEMBER (juce::Label, messageLabel)
    ZODI_UI_MEMBER (juce::TextButton, installButton)
    ZODI_UI_MEMBER (juce::TextButton, productMenuButton)
    ZODI_UI_MEMBER (juce::TextButton, supportButton)
    ZODI_UI_MEMBER (juce::TextButton, checkForUpdatesButton)
    ZODI_UI_MEMBER (juce::TextButton, releaseNotesBackButton)
    ZODI_UI_MEMBER (juce::Viewport, releaseNotesViewport)
    ZODI_UI_MEMBER (juce::TextButton, settingsBackButton)
    ZODI_UI_MEMBER (juce::Label, settingsTitleLabel)
    ZODI_UI_MEMBER (juce::Label, settingsSubtitleLabel)
    ZODI_UI_MEMBER (juce::Label, generalHeading)
    ZODI_UI_MEMBER (juce::Label, languageLabel)
    ZODI_UI_MEMBER (juce::ComboBox, languageCombo)
    ZODI_UI_MEMBER (juce::Label, installationHeading)
    ZODI_UI_MEMBER (juce::ToggleButton, vst3Toggle)
    ZODI_UI_MEMBER (juce::ToggleButton, audioUnitToggle)
    ZODI_UI_MEMBER (juce::Label, installForLabel)
    ZODI_UI_MEMBER (juce::ComboBox, installScopeCombo)
    ZODI_UI_MEMBER (juce::ToggleButton, customVst3Toggle)
    ZODI_UI_MEMBER (juce::TextEditor, customVst3Editor)
    ZODI_UI_MEMBER (juce::TextButton, chooseFolderButton)
    ZODI_UI_MEMBER (juce::Label, updatesHeading)
    ZODI_UI_MEMBER (juce::ToggleButton, autoCheckToggle)
    ZODI_UI_MEMBER (juce::ToggleButton, autoDownloadToggle)
    ZODI_UI_MEMBER (juce::ToggleButton, keepInstallersToggle)
    ZODI_UI_MEMBER (juce::Label, advancedHeading)
    ZODI_UI_MEMBER (juce::TextButton, openVst3FolderButton)
    ZODI_UI_MEMBER (juce::TextButton, openAuFolderButton)
    ZODI_UI_MEMBER (juce::TextButton, clearCacheButton)
    ZODI_UI_MEMBER (juce::Label, settingsStatusLabel)
    ZODI_UI_MEMBER (juce::ProgressBar, progressBar)
    ZODI_UI_MEMBER (double, progressValue)
    ZODI_UI_MEMBER (juce::Rectangle<int>, cardBounds)
    ZODI_UI_MEMBER (bool, showingReleaseNotes)
    ZODI_UI_MEMBER (bool, showingSettings)
    ZODI_UI_MEMBER (bool, wasForeground)
    ZODI_UI_MEMBER (Language, currentLanguage)
    ZODI_UI_MEMBER (std::unique_ptr<juce::Drawable>, artwork)
    ZODI_UI_MEMBER (juce::Image, artworkCache)
    ZODI_UI_MEMBER (std::unique_ptr<juce::FileChooser>, folderChooser)
#undef ZODI_UI_MEMBER

    static juce::Component& markComponent (MainComponent& c)
    {
        return *c.markComponent;
    }
    static juce::Button& refreshButton (MainComponent& c) { return *c.refreshButton; }
    static juce::Component& releaseNotesContent (MainComponent& c);
    static juce::PropertiesFile& settingsFile (MainComponent& c) { return *c.settingsFile; }

    /** Keeps menus, dialogs, choosers, folders and web pages away from the desktop. */
    static void detachFromDesktop (MainComponent& c) { c.talksToDesktop = false; }

    static void setUpdaterAvailable (MainComponent& c, bool available)
    {
        c.updaterAvailabilityOverride = available;
        c.updateSettingsControlState();
        c.refreshView();
    }

    static void show (MainComponent& c, const ZodiViewState& state)
    {
        c.viewState = state;
        c.refreshView();
    }

    static void refreshView (MainComponent& c) { c.refreshView(); }
    static void applyLanguage (MainComponent& c) { c.applyLanguage(); }
    static void timerCallback (MainComponent& c) { c.timerCallback(); }
    static juce::String localiseActivity (const MainComponent& c, const juce::String& a) { return c.localiseActivity (a); }
    static juce::PopupMenu languageMenu (const MainComponent& c) { return c.buildLanguageMenu(); }
    static void languageMenuItemChosen (MainComponent& c, int result) { c.languageMenuItemChosen (result); }
    static juce::PopupMenu productMenu (const MainComponent& c) { return c.buildProductMenu(); }
    static void productMenuItemChosen (MainComponent& c, int result) { c.productMenuItemChosen (result); }
    static UninstallConfirmation uninstallConfirmation (const MainComponent& c, InstallerService::RemovalMode mode)
    {
        return c.uninstallConfirmation (mode);
    }
    static void uninstallConfirmationClosed (MainComponent& c, int result, InstallerService::RemovalMode mode)
    {
        c.uninstallConfirmationClosed (result, mode);
    }
    static InstallerService::InstallationPreferences selectedPreferences (const MainComponent& c)
    {
        return c.selectedInstallationPreferences();
    }
    static juce::File chooserStartFolder (const MainComponent& c) { return c.customVst3ChooserStartFolder(); }
    static void folderChosen (MainComponent& c, const juce::File& result) { c.customVst3DirectoryChosen (result); }
    static void openInstallationDirectory (MainComponent& c, const juce::File& f) { c.openInstallationDirectory (f); }
    static void showReleaseNotes (MainComponent& c) { c.showReleaseNotes(); }
    static void showSettings (MainComponent& c) { c.showSettings(); }
    static juce::Component& artworkDescription (MainComponent& c) { return c.artworkDescription; }
    static std::unique_ptr<ConfirmationWindow> uninstallConfirmationWindow (MainComponent& c, InstallerService::RemovalMode mode)
    {
        return c.createUninstallConfirmation (mode);
    }
};

namespace test
{

/** The options the Zodi opens its settings file with. */
juce::PropertiesFile::Options settingsOptions();

/** Makes the display ready for windows of the tests' own: a bare X server has no window
    manager, which would have created atoms that JUCE only looks up.
*/
void prepareDisplayForWindows();

/** The minimum and maximum width and height the window states to the window manager;
    nothing when it states none (or the display cannot tell).
*/
std::optional<std::array<int, 4>> windowManagerSizeLimits (juce::ComponentPeer& peer);

/** Maps the window from outside, before JUCE has had a chance to paint it, and counts the
    pixels of a patch at its centre that differ from colour; nothing when the display
    cannot tell.
*/
std::optional<int> pixelsUnlikeBeforeFirstPaint (juce::ComponentPeer& peer, juce::Colour colour);

/** Moves the window by a few pixels the way a window manager would, from outside. */
void moveWindowFromOutside (juce::ComponentPeer& peer);

/** A port on 127.0.0.1 that nothing listens on. */
inline constexpr const char* closedServiceUrl = "http://127.0.0.1:9/v1";

/** A fresh environment and, built inside it, one MainComponent whose model talks to a
    closed local port and whose start-up operation has ended.
*/
class MainComponentTest : public ::testing::Test
{
protected:
    using Access = MainComponent::TestAccess;

    /** Writes these keys into the settings file before the component is built. */
    void writeSettings (const std::map<juce::String, juce::var>& values);
    /** The settings file as it is now on disk. */
    std::unique_ptr<juce::PropertiesFile> storedSettings() const;

    MainComponent& create();
    MainComponent& ui() { return *component; }

    /** Waits until the model is idle and the component has taken its state. */
    void waitUntilIdle();

    /** What a user's click on a toggle does: flips it and runs its handler. */
    static void click (juce::ToggleButton& toggle);
    /** What a user's click on a text button does. */
    static void click (juce::Button& button);

    void TearDown() override;

    TestEnvironment environment;
    std::unique_ptr<MainComponent> component;
};

/** The same, with the component shown in a window on the display. */
class OnScreenTest : public MainComponentTest
{
protected:
    MainComponent& createOnScreen();
    void TearDown() override;

    std::unique_ptr<juce::DocumentWindow> window;
};

} // namespace test
} // namespace valso::zodi
