#include "storage/ZodiStorage.h"

#include "storage/ValsoPaths.h"

namespace valso::zodi
{
namespace
{
constexpr const char* productIdentifier = "valso.quorla";
constexpr const char* defaultAvailableVersion = "1.0.0";

juce::File productStateFile()
{
    const auto id = services::ProductId::fromString (productIdentifier);
    jassert (id.has_value());
    return services::ValsoPaths::productStateFile (*id);
}
} // namespace

juce::Result ZodiStorage::atomicWrite (const juce::File& target, const juce::String& text)
{
    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail ("Could not create the Valso Audio data directory.");

    // The temporary file lives beside the target, so the final rename stays on one volume;
    // its destructor deletes it on every path where it was not moved into place.
    juce::TemporaryFile temporary (target);

    {
        auto stream = temporary.getFile().createOutputStream (32768);

        if (stream == nullptr || stream->failedToOpen())
            return juce::Result::fail ("Could not create a temporary state file.");

        const auto normalised = text.replace ("\r\n", "\n").replace ("\r", "\n");

        if (! stream->writeText (normalised, false, false, "\n"))
            return juce::Result::fail ("Could not write the temporary state file.");

        stream->flush();

        if (stream->getStatus().failed())
            return juce::Result::fail ("Could not write the temporary state file.");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("Could not atomically replace the state file.");

    return juce::Result::ok();
}

ProductState ZodiStorage::loadProductState()
{
    ProductState state;

    const auto file = productStateFile();
    const auto json = juce::JSON::parse (file.existsAsFile() ? file.loadFileAsString() : juce::String());

    if (! json.isObject() || static_cast<int> (json["schema"]) != 1
        || json["product"].toString() != productIdentifier)
        return state;

    state.installed = static_cast<bool> (json["installed"]);
    state.installedVersion = json["installedVersion"].toString();
    state.availableVersion = json["availableVersion"].toString();

    if (state.availableVersion.isEmpty())
        state.availableVersion = defaultAvailableVersion;

    return state;
}

juce::Result ZodiStorage::saveProductState (const ProductState& state)
{
    const bool updateAvailable = state.installed && state.installedVersion.isNotEmpty()
        && state.availableVersion != state.installedVersion;

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("schema", 1);
    object->setProperty ("product", productIdentifier);
    object->setProperty ("installed", state.installed);
    object->setProperty ("installedVersion", state.installedVersion);
    object->setProperty ("availableVersion", state.availableVersion);
    object->setProperty ("updateAvailable", updateAvailable);
    object->setProperty ("checkedAt", juce::Time::getCurrentTime().toISO8601 (true));

    const auto text = juce::JSON::toString (juce::var (object.release()), false, 15);
    return atomicWrite (productStateFile(), text);
}

} // namespace valso::zodi
