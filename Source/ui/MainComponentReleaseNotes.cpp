#include "ui/MainComponent.h"

namespace valso::zodi
{

void MainComponent::showReleaseNotes()
{
    showingReleaseNotes = true;
    showingSettings = false;
    releaseNotesViewport.setViewPosition (0, 0);
    refreshView();
}

void MainComponent::closeReleaseNotes()
{
    showingReleaseNotes = false;
    refreshView();
}

} // namespace valso::zodi
