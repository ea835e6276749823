#include "update/StandInUpdater.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace valso::zodi
{
namespace
{
constexpr int connectionTimeoutMs = 10000;

StandInUpdater::Outcome failure (const juce::String& currentVersion, const juce::String& message)
{
    StandInUpdater::Outcome outcome;
    outcome.kind = StandInUpdater::Outcome::Kind::failed;
    outcome.currentVersion = currentVersion;
    outcome.errorMessage = message;
    return outcome;
}

bool isWebAddress (const juce::String& address)
{
    return address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://");
}
} // namespace

std::unique_ptr<StandInUpdater> StandInUpdater::create (const juce::String& feedUrlIn, const juce::String& currentVersionIn)
{
    const auto address = feedUrlIn.trim();

    if (! isWebAddress (address) || currentVersionIn.isEmpty())
        return {};

    return std::make_unique<StandInUpdater> (address, currentVersionIn);
}

StandInUpdater::StandInUpdater (const juce::String& feedUrlIn, const juce::String& currentVersionIn)
    : feedUrl (feedUrlIn), currentVersion (currentVersionIn), presenter (&StandInUpdater::showDialog)
{
}

StandInUpdater::~StandInUpdater()
{
    // A running check is left to finish its read (it is bounded by its time-outs); the
    // outcome it posts finds this object gone and is dropped.
    pool.removeAllJobs (true, 2 * connectionTimeoutMs + 1000);
}

void StandInUpdater::setPresenter (Presenter newPresenter)
{
    presenter = newPresenter != nullptr ? std::move (newPresenter) : Presenter (&StandInUpdater::showDialog);
}

void StandInUpdater::checkForUpdates()
{
    if (sessionInProgress)
        return;

    sessionInProgress = true;

    pool.addJob ([weakThis = juce::WeakReference<StandInUpdater> (this), address = feedUrl, version = currentVersion]
                 {
                     auto outcome = fetchOutcome (address, version);

                     juce::MessageManager::callAsync ([weakThis, result = std::move (outcome)]
                                                      {
                                                          if (auto* updater = weakThis.get())
                                                              updater->checkFinished (result);
                                                      });
                 });
}

void StandInUpdater::checkFinished (const Outcome& outcome)
{
    presenter (outcome, [weakThis = juce::WeakReference<StandInUpdater> (this)]
               {
                   if (auto* updater = weakThis.get())
                       updater->sessionInProgress = false;
               });
}

StandInUpdater::Outcome StandInUpdater::fetchOutcome (const juce::String& address, const juce::String& version)
{
    int statusCode = 0;
    const auto stream = juce::URL (address).createInputStream (
        juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
            .withConnectionTimeoutMs (connectionTimeoutMs)
            .withExtraHeaders ("Accept: application/rss+xml, application/xml, text/xml")
            .withStatusCode (&statusCode));

    if (stream == nullptr)
        return failure (version, "The update feed could not be reached.");

    if (statusCode != 200)
        return failure (version, "The update feed answered with HTTP status " + juce::String (statusCode) + ".");

    // One byte more than allowed tells an oversized feed from one that fits exactly.
    juce::MemoryBlock body;
    const auto bytesRead = stream->readIntoMemoryBlock (body, maximumFeedBytes + 1);

    if (bytesRead > maximumFeedBytes)
        return failure (version, "The update feed is larger than 1 MiB.");

    if (bytesRead == 0)
        return failure (version, "The update feed is empty.");

    return evaluate (body.toString(), version);
}

StandInUpdater::Outcome StandInUpdater::evaluate (const juce::String& feedText, const juce::String& version)
{
    juce::Array<Appcast::Item> items;
    juce::String error;

    if (! Appcast::parse (feedText, items, error))
        return failure (version, error);

    const auto newest = Appcast::findNewest (items);

    if (newest < 0)
        return failure (version, "The update feed lists no versions.");

    Outcome outcome;
    outcome.currentVersion = version;
    outcome.newest = items.getReference (newest);
    outcome.kind = Appcast::compareVersions (outcome.newest.version, version) > 0 ? Outcome::Kind::updateAvailable
                                                                                  : Outcome::Kind::upToDate;
    return outcome;
}

juce::String StandInUpdater::titleFor (const Outcome& outcome)
{
    switch (outcome.kind)
    {
        case Outcome::Kind::updateAvailable:
            return "A new version of Valso Zodi is available!";
        case Outcome::Kind::upToDate:
            return "You're up to date!";
        case Outcome::Kind::failed:
            break;
    }

    return "Update Error!";
}

juce::String StandInUpdater::messageFor (const Outcome& outcome)
{
    switch (outcome.kind)
    {
        case Outcome::Kind::updateAvailable:
            return "Valso Zodi " + outcome.newest.displayVersion + " is now available. You have "
                + outcome.currentVersion + ".";
        case Outcome::Kind::upToDate:
            return "Valso Zodi " + outcome.currentVersion + " is currently the newest version available.";
        case Outcome::Kind::failed:
            break;
    }

    return "An error occurred while checking for updates. " + outcome.errorMessage;
}

void StandInUpdater::showDialog (const Outcome& outcome, std::function<void()> dismissed)
{
    const auto downloadAddress = outcome.newest.downloadUrl.isNotEmpty() ? outcome.newest.downloadUrl
                                                                         : outcome.newest.infoUrl;
    const bool offersDownload = outcome.kind == Outcome::Kind::updateAvailable && isWebAddress (downloadAddress);

    auto options = juce::MessageBoxOptions()
                       .withIconType (outcome.kind == Outcome::Kind::failed ? juce::MessageBoxIconType::WarningIcon
                                                                            : juce::MessageBoxIconType::InfoIcon)
                       .withTitle (titleFor (outcome))
                       .withMessage (messageFor (outcome));

    options = offersDownload ? options.withButton ("Download").withButton ("Later")
                             : options.withButton ("OK");

    juce::AlertWindow::showAsync (options, [offersDownload, downloadAddress, done = std::move (dismissed)] (int result)
                                  {
                                      if (offersDownload && result == 1)
                                          juce::URL (downloadAddress).launchInDefaultBrowser();

                                      done();
                                  });
}

} // namespace valso::zodi
