#include "ui/MainComponent.h"

#include "storage/ValsoPaths.h"

namespace valso::zodi
{

void MainComponent::loadSettings()
{
    languageCombo.setSelectedId (currentLanguage == Language::portuguese ? 2 : 1, juce::dontSendNotification);

    vst3Toggle.setToggleState (settingsFile->getBoolValue ("installVst3", true), juce::dontSendNotification);
    audioUnitToggle.setToggleState (settingsFile->getBoolValue ("installAudioUnit", true), juce::dontSendNotification);

    if (! vst3Toggle.getToggleState() && ! audioUnitToggle.getToggleState())
        vst3Toggle.setToggleState (true, juce::dontSendNotification);

    installScopeCombo.setSelectedId (settingsFile->getValue ("installScope", "system") == "user" ? 2 : 1,
                                     juce::dontSendNotification);
    customVst3Toggle.setToggleState (settingsFile->getBoolValue ("customVst3Enabled", false), juce::dontSendNotification);

    // The editor is read-only and only the folder chooser fills it, so anything but a full
    // path here was edited by hand; a relative path would resolve against whatever the
    // working folder happens to be.
    const auto storedFolder = settingsFile->getValue ("customVst3Directory");
    customVst3Editor.setText (juce::File::isAbsolutePath (storedFolder.trim()) ? storedFolder : juce::String(),
                              juce::dontSendNotification);

    keepInstallersToggle.setToggleState (settingsFile->getBoolValue ("keepDownloadedInstallers", false), juce::dontSendNotification);
    autoCheckToggle.setToggleState (settingsFile->getBoolValue ("autoCheckUpdates", true), juce::dontSendNotification);
    autoDownloadToggle.setToggleState (settingsFile->getBoolValue ("autoDownloadUpdates", false), juce::dontSendNotification);

    updateSettingsControlState();
}

void MainComponent::applySettingsToServices()
{
    updater.setAutomaticallyChecksForUpdates (autoCheckToggle.getToggleState());
    updater.setAutomaticallyDownloadsUpdates (autoDownloadToggle.getToggleState());
    model.setInstallationPreferences (selectedInstallationPreferences());
    refreshView();
}

InstallerService::InstallationPreferences MainComponent::selectedInstallationPreferences() const
{
    InstallerService::InstallationPreferences prefs;
    prefs.installVst3 = vst3Toggle.getToggleState();
    prefs.installAudioUnit = audioUnitToggle.getToggleState();
    prefs.scope = installScopeCombo.getSelectedId() == 2 ? InstallerService::InstallScope::user
                                                         : InstallerService::InstallScope::system;

    if (customVst3Toggle.getToggleState())
        prefs.customVst3Directory = customVst3Editor.getText().trim();

    prefs.keptCustomVst3Directory = customVst3Editor.getText().trim();

    prefs.keepDownloadedInstallers = keepInstallersToggle.getToggleState();
    return prefs;
}

void MainComponent::updateSettingsControlState()
{
    const auto customFolder = customVst3Toggle.getToggleState();
    customVst3Editor.setEnabled (customFolder);
    chooseFolderButton.setEnabled (customFolder);

    if (! autoCheckToggle.getToggleState())
        autoDownloadToggle.setToggleState (false, juce::dontSendNotification);

    autoDownloadToggle.setEnabled (autoCheckToggle.getToggleState() && updaterSupportsAutomaticDownloads());
}

void MainComponent::persistSettings()
{
    settingsFile->setValue ("language", currentLanguage == Language::portuguese ? "pt-PT" : "en");
    settingsFile->setValue ("installVst3", vst3Toggle.getToggleState());
    settingsFile->setValue ("installAudioUnit", audioUnitToggle.getToggleState());
    settingsFile->setValue ("installScope", installScopeCombo.getSelectedId() == 2 ? "user" : "system");
    settingsFile->setValue ("customVst3Enabled", customVst3Toggle.getToggleState());
    settingsFile->setValue ("customVst3Directory", customVst3Editor.getText().trim());
    settingsFile->setValue ("keepDownloadedInstallers", keepInstallersToggle.getToggleState());
    settingsFile->setValue ("autoCheckUpdates", autoCheckToggle.getToggleState());
    settingsFile->setValue ("autoDownloadUpdates", autoDownloadToggle.getToggleState());
    settingsFile->saveIfNeeded();
}

void MainComponent::formatToggleClicked (juce::ToggleButton& clicked)
{
    // The last selected format cannot be cleared: undo the click before anything is saved.
    if (! vst3Toggle.getToggleState() && ! audioUnitToggle.getToggleState())
        clicked.setToggleState (true, juce::dontSendNotification);

    persistSettings();
    applySettingsToServices();
}

void MainComponent::customVst3ToggleClicked()
{
    updateSettingsControlState();

    if (customVst3Toggle.getToggleState() && customVst3Editor.getText().trim().isEmpty())
    {
        chooseCustomVst3Directory();
        return;
    }

    persistSettings();
    applySettingsToServices();
}

juce::File MainComponent::customVst3ChooserStartFolder() const
{
    const auto current = customVst3Editor.getText();

    if (current.isNotEmpty() && juce::File::isAbsolutePath (current))
        return juce::File (current);

    return InstallerService::vst3InstallDirectory (selectedInstallationPreferences());
}

void MainComponent::chooseCustomVst3Directory()
{
    folderChooser.reset();
    folderChooser = std::make_unique<juce::FileChooser> (text ("Choose a VST3 installation folder", "Escolher pasta de instalação VST3"),
                                                         customVst3ChooserStartFolder(), juce::String(), true, false, nullptr);

    if (! talksToDesktop)
        return;

    folderChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                                [safeThis = juce::Component::SafePointer<MainComponent> (this)] (const juce::FileChooser& chooser)
                                {
                                    if (safeThis != nullptr)
                                        safeThis->customVst3DirectoryChosen (chooser.getResult());
                                });
}

void MainComponent::customVst3DirectoryChosen (const juce::File& result)
{
    if (result != juce::File())
    {
        customVst3Editor.setText (result.getFullPathName(), juce::dontSendNotification);
        persistSettings();
        applySettingsToServices();
    }
    else if (customVst3Editor.getText().trim().isEmpty())
    {
        customVst3Toggle.setToggleState (false, juce::dontSendNotification);
        updateSettingsControlState();
        persistSettings();
        applySettingsToServices();
    }

    // The chooser hands its callback over before calling it, so it may go here.
    folderChooser.reset();
}

void MainComponent::openInstallationDirectory (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    // Only a folder is ever handed to the file browser: opening an ordinary file at this
    // path would run or open it instead.
    const auto ready = folder.isDirectory() || (! folder.exists() && folder.createDirectory().wasOk());

    if (! ready)
    {
        settingsStatusLabel.setText (text ("The folder could not be created.", "Não foi possível criar a pasta."),
                                     juce::dontSendNotification);
        return;
    }

    if (talksToDesktop)
        folder.startAsProcess();
}

void MainComponent::clearInstallerCache()
{
    const auto cache = services::ValsoPaths::installerCache();
    const auto cleared = ! cache.exists() || cache.deleteRecursively();

    settingsStatusLabel.setText (cleared ? text ("Installer cache cleared.", "Cache de installers limpa.")
                                         : text ("The installer cache could not be cleared.", "Não foi possível limpar a cache de installers."),
                                 juce::dontSendNotification);
}

void MainComponent::showSettings()
{
    showingReleaseNotes = false;
    showingSettings = true;
    settingsStatusLabel.setText ({}, juce::dontSendNotification);
    refreshView();
}

void MainComponent::closeSettings()
{
    showingSettings = false;
    refreshView();
}

} // namespace valso::zodi
