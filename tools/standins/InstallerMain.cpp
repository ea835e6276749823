// Stand-in for the macOS package installer: reads a flat package's Distribution and a
// choice-changes property list, and installs the payloads of the selected choices below the
// target.
#include "StandInSupport.h"

#include <juce_core/juce_core.h>

#include <iostream>
#include <map>

using namespace valso::zodi::standin;

namespace
{
const std::string toolName = "installer";

struct Choice
{
    bool selected = true;
    std::vector<std::string> packageRefs;
};

bool readDistribution (const std::string& text, std::map<std::string, Choice>& choices,
                       std::map<std::string, std::string>& componentForRef, std::string& error)
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));

    if (xml == nullptr || ! xml->hasTagName ("installer-gui-script"))
    {
        error = "the package's Distribution is not valid";
        return false;
    }

    for (auto* element : xml->getChildIterator())
    {
        if (element->hasTagName ("choice"))
        {
            Choice choice;
            choice.selected = element->getStringAttribute ("start_selected", "true").trim() != "false";

            for (auto* ref : element->getChildWithTagNameIterator ("pkg-ref"))
                choice.packageRefs.push_back (ref->getStringAttribute ("id").toStdString());

            choices[element->getStringAttribute ("id").toStdString()] = choice;
        }
        else if (element->hasTagName ("pkg-ref"))
        {
            const auto component = element->getAllSubText().trim();

            if (component.startsWithChar ('#'))
                componentForRef[element->getStringAttribute ("id").toStdString()] = component.substring (1).toStdString();
        }
    }

    if (choices.empty())
    {
        error = "the package's Distribution offers no choices";
        return false;
    }

    return true;
}

bool applyChoiceChanges (const fs::path& file, std::map<std::string, Choice>& choices, std::string& error)
{
    std::string text;

    if (! readFile (file, text))
    {
        error = "cannot read the choice changes file";
        return false;
    }

    juce::XmlDocument document (juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())));
    const auto xml = document.getDocumentElement();
    auto* array = xml != nullptr && xml->hasTagName ("plist") ? xml->getChildByName ("array") : nullptr;

    if (array == nullptr)
    {
        error = "the choice changes file is not a property list array";
        return false;
    }

    for (auto* dict : array->getChildIterator())
    {
        if (! dict->hasTagName ("dict"))
        {
            error = "the choice changes file holds something other than dictionaries";
            return false;
        }

        std::map<juce::String, juce::XmlElement*> values;
        juce::String key;

        for (auto* item : dict->getChildIterator())
        {
            if (item->hasTagName ("key"))
                key = item->getAllSubText();
            else if (key.isNotEmpty())
                values[std::exchange (key, {})] = item;
        }

        auto* identifier = values["choiceIdentifier"];
        auto* attribute = values["choiceAttribute"];
        auto* setting = values["attributeSetting"];

        if (identifier == nullptr || attribute == nullptr || setting == nullptr)
        {
            error = "a choice change lacks choiceIdentifier, choiceAttribute or attributeSetting";
            return false;
        }

        const auto id = identifier->getAllSubText().toStdString();

        if (choices.count (id) == 0)
        {
            error = "the package offers no choice " + id;
            return false;
        }

        if (attribute->getAllSubText() != "selected")
            continue;

        if (setting->hasTagName ("integer") && setting->getAllSubText().trim().containsOnly ("0123456789"))
            choices[id].selected = setting->getAllSubText().getIntValue() != 0;
        else if (setting->hasTagName ("true") || setting->hasTagName ("false"))
            choices[id].selected = setting->hasTagName ("true");
        else
        {
            error = "a choice change has an unreadable attributeSetting";
            return false;
        }
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    fs::path choicesFile, package, target;

    for (size_t i = 0; i + 1 < args.size(); i += 2)
    {
        if (args[i] == "-applyChoiceChangesXML")
            choicesFile = args[i + 1];
        else if (args[i] == "-pkg" || args[i] == "-package")
            package = args[i + 1];
        else if (args[i] == "-target" || args[i] == "-tgt")
            target = args[i + 1];
        else
            return fail (toolName, "Error - unknown option " + args[i]);
    }

    if (args.size() % 2 != 0 || package.empty() || target.empty())
        return fail (toolName, "usage: installer [-applyChoiceChangesXML FILE] -pkg PKG -target VOLUME");

    std::error_code code;

    if (! fs::is_directory (target, code))
        return fail (toolName, "Error - the target " + target.string() + " is not a volume");

    // Tests read back exactly what the Zodi handed over.
    if (! choicesFile.empty())
    {
        fs::create_directories (recordFolder(), code);
        fs::copy_file (choicesFile, recordFolder() / "last-choices.plist", fs::copy_options::overwrite_existing, code);
    }

    std::vector<std::pair<std::string, std::string>> entries;
    std::string error;

    if (! readArchiveEntries (package, "xar", { "Distribution", "/Payload" }, entries, error))
        return fail (toolName, "Error - the package " + package.string() + " could not be read (" + error + ")");

    std::map<std::string, std::string> payloads;
    std::string distribution;

    for (auto& [name, contents] : entries)
    {
        if (name == "Distribution")
            distribution = contents;
        else
            payloads[name.substr (0, name.size() - std::string ("/Payload").size())] = std::move (contents);
    }

    std::map<std::string, Choice> choices;
    std::map<std::string, std::string> componentForRef;

    if (! readDistribution (distribution, choices, componentForRef, error))
        return fail (toolName, "Error - " + error);

    if (! choicesFile.empty() && ! applyChoiceChanges (choicesFile, choices, error))
        return fail (toolName, "Error - " + error);

    // A test switch: a package that ignores one choice.
    const auto ignored = readSetting ("installer-ignore-choice");

    if (! ignored.empty() && choices.count (ignored) != 0)
        choices[ignored].selected = false;

    std::cout << "installer: Package name is Quorla" << std::endl;
    std::cout << "installer: Installing at base path " << target.string() << std::endl;

    for (const auto& [id, choice] : choices)
    {
        if (! choice.selected)
            continue;

        for (const auto& ref : choice.packageRefs)
        {
            const auto component = componentForRef.find (ref);

            if (component == componentForRef.end() || payloads.count (component->second) == 0)
                return fail (toolName, "Error - the package is missing the component of " + ref);

            auto* reader = openArchiveMemory (payloads[component->second], "cpio", error);

            if (reader == nullptr || ! extractArchive (reader, target, error, ExistingFolderLinks::follow))
                return fail (toolName, "Error - the install failed (" + error + ")");
        }

        appendRecord ("calls.log", "installer " + id);
    }

    std::cout << "installer: The install was successful." << std::endl;
    return 0;
}
