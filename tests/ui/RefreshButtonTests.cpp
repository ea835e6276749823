#include "UiTestSupport.h"

namespace valso::zodi::test
{

class RefreshButtonTest : public MainComponentTest
{
};

TEST_F (RefreshButtonTest, ReadsTheCatalogueAgainAfterAFailedStart)
{
    auto& c = create();
    EXPECT_EQ (Access::viewState (c).errorMessage, "Could not reach Valso Audio. Check your connection.");

    click (Access::refreshButton (c));

    // The start-up job runs again rather than a mere look at the disk.
    const auto state = Access::model (c).viewState();
    EXPECT_TRUE (state.busy);
    EXPECT_EQ (state.activity, "Checking your instruments");
    EXPECT_TRUE (state.errorMessage.isEmpty());

    waitUntilIdle();
    EXPECT_EQ (Access::viewState (c).errorMessage, "Could not reach Valso Audio. Check your connection.");
}

} // namespace valso::zodi::test
