// The menu as a player meets it: its start button leads into a run.
#include <gtest/gtest.h>

#include "e2e/e2e_util.h"

namespace {

using nlohmann::json;

TEST(Menu, StartGameEntersARunAndAMissedTapDoesNot) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run(
        {.script = "5 tap 40 600\n10 tap 270 430\n", .frames = 40, .dumps = {8, 9, 40}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.dump(8).value("scene", ""), "sceneMenu") << "a tap beside the button";
    const json* button = e2e::findByName(result.dump(9), "btnStartGame");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->value("visible", false));
    EXPECT_EQ(result.dump(40).value("scene", ""), "sceneGame");
}

}  // namespace
