#include "ui/MainComponent.h"

#include "ui/MarkComponent.h"
#include "ui/RefreshButton.h"
#include "ui/ReleaseNotesContent.h"

namespace valso::zodi
{

void MainComponent::resized()
{
    auto bounds = getLocalBounds();
    layoutHeader (bounds.removeFromTop (67));

    const auto margin = juce::jmax (28, getWidth() / 12);

    if (showingReleaseNotes)
        layoutReleaseNotes (bounds, margin);
    else if (showingSettings)
        layoutSettings (bounds, margin);
    else
        layoutMainView (bounds, margin);
}

void MainComponent::layoutHeader (juce::Rectangle<int> strip)
{
    strip = strip.withTrimmedLeft (24).withTrimmedRight (24);

    markComponent->setBounds (strip.removeFromLeft (31).withSizeKeepingCentre (27, 27));
    strip.removeFromLeft (10);
    wordmarkLabel.setBounds (strip.removeFromLeft (150));

    settingsButton.setBounds (strip.removeFromRight (92).withSizeKeepingCentre (92, 38));
    strip.removeFromRight (8);
    languageButton.setBounds (strip.removeFromRight (48).withSizeKeepingCentre (48, 38));
    strip.removeFromRight (6);
    refreshButton->setBounds (strip.removeFromRight (38).withSizeKeepingCentre (38, 38));
    strip.removeFromRight (8);
    deviceLabel.setBounds (strip.removeFromRight (98));
}

void MainComponent::layoutReleaseNotes (juce::Rectangle<int> body, int margin)
{
    auto area = body.reduced (margin, 28);

    releaseNotesBackButton.setBounds (area.removeFromTop (38).removeFromLeft (86));
    area.removeFromTop (12);
    releaseNotesViewport.setBounds (area);

    releaseNotesContent->setBounds (0, 0, juce::jmax (0, releaseNotesViewport.getWidth() - 8),
                                    ReleaseNotesContent::heightFor (releaseNotesContent->notes));
}

void MainComponent::layoutSettings (juce::Rectangle<int> body, int margin)
{
    // Below the usual height the panel gives up some of its spacing, never a control's
    // height, so that every control and the status line stay whole at the minimum size.
    constexpr auto columnHeight = 22 + 3 * 34 + 20 + 22 + 38 + 7 + 38 + 7 + 38 + 8 + 28;
    constexpr auto panelHeight = 38 + 8 + 42 + 30 + 18 + columnHeight;
    auto shortfall = juce::jmax (0, panelHeight - (body.getHeight() - 2 * 28));
    const auto shrink = [&shortfall] (int gap, int least) {
        const auto cut = juce::jmin (shortfall, gap - least);
        shortfall -= cut;
        return gap - cut;
    };
    const auto top = shrink (28, 12);
    const auto bottom = shrink (28, 12);
    const auto belowSubtitle = shrink (18, 6);
    const auto belowBack = shrink (8, 0);

    auto area = body.withTrimmedTop (top).withTrimmedBottom (bottom).reduced (margin, 0);

    settingsBackButton.setBounds (area.removeFromTop (38).removeFromLeft (86));
    area.removeFromTop (belowBack);
    settingsTitleLabel.setBounds (area.removeFromTop (42));
    settingsSubtitleLabel.setBounds (area.removeFromTop (30));
    area.removeFromTop (belowSubtitle);

    auto leftColumn = area.removeFromLeft ((area.getWidth() - 34) / 2);
    area.removeFromLeft (34);
    auto rightColumn = area;

    generalHeading.setBounds (leftColumn.removeFromTop (22));
    auto languageRow = leftColumn.removeFromTop (38);
    languageLabel.setBounds (languageRow.removeFromLeft (120));
    languageCombo.setBounds (languageRow);
    leftColumn.removeFromTop (20);
    installationHeading.setBounds (leftColumn.removeFromTop (22));
    vst3Toggle.setBounds (leftColumn.removeFromTop (32));
    audioUnitToggle.setBounds (leftColumn.removeFromTop (32));
    leftColumn.removeFromTop (8);
    auto scopeRow = leftColumn.removeFromTop (38);
    installForLabel.setBounds (scopeRow.removeFromLeft (120));
    installScopeCombo.setBounds (scopeRow);
    leftColumn.removeFromTop (8);
    customVst3Toggle.setBounds (leftColumn.removeFromTop (32));
    auto folderRow = leftColumn.removeFromTop (38);
    chooseFolderButton.setBounds (folderRow.removeFromRight (88));
    folderRow.removeFromRight (8);
    customVst3Editor.setBounds (folderRow);

    updatesHeading.setBounds (rightColumn.removeFromTop (22));
    autoCheckToggle.setBounds (rightColumn.removeFromTop (34));
    autoDownloadToggle.setBounds (rightColumn.removeFromTop (34));
    keepInstallersToggle.setBounds (rightColumn.removeFromTop (34));
    rightColumn.removeFromTop (20);
    advancedHeading.setBounds (rightColumn.removeFromTop (22));
    openVst3FolderButton.setBounds (rightColumn.removeFromTop (38));
    rightColumn.removeFromTop (7);
    openAuFolderButton.setBounds (rightColumn.removeFromTop (38));
    rightColumn.removeFromTop (7);
    clearCacheButton.setBounds (rightColumn.removeFromTop (38));
    rightColumn.removeFromTop (8);
    settingsStatusLabel.setBounds (rightColumn.removeFromTop (28));
}

void MainComponent::layoutMainView (juce::Rectangle<int> body, int margin)
{
    auto content = body.reduced (margin, 38);

    auto intro = content.removeFromTop (92);
    titleLabel.setBounds (intro.removeFromTop (45));

    content.removeFromTop (22);
    instrumentsHeading.setBounds (content.removeFromTop (22));
    content.removeFromTop (12);
    cardBounds = content.removeFromTop (190);

    const auto artworkSide = juce::jmax (0, cardBounds.getHeight() - 36);
    artworkDescription.setBounds (cardBounds.getX() + 18, cardBounds.getY() + 18, artworkSide, artworkSide);

    auto inner = cardBounds.reduced (18);
    inner.removeFromLeft (cardBounds.getHeight() - 4); // the painted artwork's column
    auto actions = inner.removeFromRight (170);
    productMenuButton.setBounds (actions.removeFromRight (40).withSizeKeepingCentre (40, 40));
    actions.removeFromRight (9);
    installButton.setBounds (actions.removeFromRight (116).withSizeKeepingCentre (116, 40));

    auto textColumn = inner;
    productNameLabel.setBounds (textColumn.removeFromTop (42));
    productDescriptionLabel.setBounds (textColumn.removeFromTop (34));
    textColumn.removeFromTop (18);
    statusBadgeLabel.setBounds (textColumn.removeFromTop (24));
    versionLabel.setBounds (textColumn.removeFromTop (22));

    auto footer = getLocalBounds().removeFromBottom (62).reduced (24, 12);
    supportButton.setBounds (footer.removeFromRight (90));

    if (checkForUpdatesButton.isVisible())
    {
        footer.removeFromRight (10);
        checkForUpdatesButton.setBounds (footer.removeFromRight (145));
    }

    messageLabel.setBounds (footer);
    progressBar.setBounds (getLocalBounds().removeFromBottom (3));
}

} // namespace valso::zodi
