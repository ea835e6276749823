// The product menu's uninstall entries see a bundle wherever an uninstall would remove it,
// also in custom folders that the settings no longer select.
#include "UiTestSupport.h"

#include "storage/ZodiProduct.h"

#include "storage/CustomVst3FolderRecord.h"

namespace valso::zodi::test
{
namespace
{
bool uninstallEntriesEnabled (const juce::PopupMenu& menu)
{
    bool uninstall = false, removeEverything = false;
    juce::PopupMenu::MenuItemIterator iterator (menu);

    while (iterator.next())
    {
        uninstall = uninstall || (iterator.getItem().itemID == 1 && iterator.getItem().isEnabled);
        removeEverything = removeEverything || (iterator.getItem().itemID == 2 && iterator.getItem().isEnabled);
    }

    EXPECT_EQ (uninstall, removeEverything);
    return uninstall && removeEverything;
}

class UninstallMenuTest : public MainComponentTest
{
};

TEST_F (UninstallMenuTest, EntriesFollowABundleInACustomFolderNoLongerSelected)
{
    const auto kept = environment.folder().getChildFile ("Kept VST3");
    const auto remembered = environment.folder().getChildFile ("Last VST3");
    writeSettings ({ { "customVst3Enabled", false }, { "customVst3Directory", kept.getFullPathName() } });
    auto& c = create();

    struct Case
    {
        const char* name;
        juce::File bundle;
        bool remember;
    };

    const Case cases[] = {
        { "the folder kept in the settings with the option off", kept.getChildFile (ZodiProduct::vst3BundleName), false },
        { "the folder of the last custom installation", remembered.getChildFile (ZodiProduct::vst3BundleName), true },
    };

    for (const auto& row : cases)
    {
        SCOPED_TRACE (row.name);
        Access::show (c, ZodiViewState {});
        EXPECT_FALSE (uninstallEntriesEnabled (Access::productMenu (c)));

        makeBundle (row.bundle, "1.0");

        if (row.remember)
        {
            ASSERT_TRUE (CustomVst3FolderRecord::save (remembered.getFullPathName()).wasOk());
        }

        EXPECT_TRUE (uninstallEntriesEnabled (Access::productMenu (c)));

        row.bundle.deleteRecursively();
        EXPECT_FALSE (uninstallEntriesEnabled (Access::productMenu (c)));
    }
}

} // namespace
} // namespace valso::zodi::test
