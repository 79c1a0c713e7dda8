// The leaderboard as a player meets it on the desktop: the menu's high-score button opens this
// device's best scores as a scrolling list; a drag scrolls it, and the back key or its back button
// closes it without the exit alert.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"

namespace {

using e2e::game::tapOn;
using nlohmann::json;

std::vector<std::string> drawnRows(const json& dump) {
    std::vector<std::string> rows;
    for (const json* o : e2e::allObjects(dump)) {
        const std::string name = o->value("name", "");
        if (o->value("type", "") == "group" && name.rfind("row", 0) == 0 && name.size() > 3 &&
            std::isdigit(static_cast<unsigned char>(name[3])))
            rows.push_back(name);
    }
    return rows;
}

std::vector<std::string> textsNamed(const json& dump, const std::string& name) {
    std::vector<std::string> out;
    for (const json* o : e2e::game::allNamed(dump, name)) out.push_back(o->value("text", ""));
    return out;
}

// This device's board of ten best scores, kept by the local game services.
void writeTenScores(const e2e::Sandbox& sandbox) {
    std::ofstream(sandbox.dataDir() / "gameservices.json")
        << R"({"leaderboards": {"": [15000, 9000, 4200, 3100, 2500, 1800, 1200, 700, 300, 90]},
               "achievements": []})";
}

TEST(Leaderboard, TheHighScoreButtonOpensTheBestScoresAsAListThatScrollsAndCloses) {
    e2e::Sandbox sandbox;
    writeTenScores(sandbox);

    // Where the buttons are, from a first look.
    auto probe = sandbox.run({.script = "25 tap 0 0\n", .frames = 28, .dumps = {20}});
    ASSERT_EQ(probe.status, 0) << probe.err;
    const std::string openAt25 = tapOn(probe.dump(20), "btnHighScore", 25);
    ASSERT_FALSE(openAt25.empty());
    auto look = sandbox.run({.script = openAt25, .frames = 28, .dumps = {27}});
    ASSERT_EQ(look.status, 0) << look.err;

    std::string script = openAt25;
    script += e2e::game::touchAt(30, "began", 270, 700);
    for (int i = 1; i <= 8; ++i) script += e2e::game::touchAt(30 + i, "moved", 270, 700 - 50 * i);
    script += e2e::game::touchAt(48, "ended", 270, 300);  // held still before: no fling
    script += "55 key back down\n56 key back up\n";
    script += tapOn(probe.dump(20), "btnHighScore", 60);
    script += tapOn(look.dump(27), "leaderboardBack", 65);
    auto result = sandbox.run({.script = script, .frames = 70, .dumps = {27, 50, 58, 62, 68}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(e2e::game::countLines(result, "show_Leaderboard"), 2);

    // Only the rows in view are drawn: seven of the ten.
    const json& opened = result.dump(27);
    ASSERT_NE(e2e::findByName(opened, "leaderboardScreen"), nullptr);
    EXPECT_EQ(drawnRows(opened),
              (std::vector<std::string>{"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
    EXPECT_EQ(textsNamed(opened, "score").front(), "15,000");
    EXPECT_EQ(textsNamed(opened, "name"), std::vector<std::string>(7, "You"));

    // Dragged up by 400: the first rows have gone, the last ones are drawn.
    const auto scrolled = drawnRows(result.dump(50));
    ASSERT_FALSE(scrolled.empty());
    EXPECT_EQ(scrolled.front(), "row4");
    EXPECT_EQ(scrolled.back(), "row10");
    EXPECT_EQ(textsNamed(result.dump(50), "score").back(), "90");

    // The back key closed it, and the menu's exit alert never came.
    EXPECT_EQ(e2e::findByName(result.dump(58), "leaderboardScreen"), nullptr);
    EXPECT_TRUE(result.dump(58)["alerts"].empty());
    EXPECT_EQ(result.dump(58).value("scene", ""), "sceneMenu");
    // Opened again, its back button closes it.
    EXPECT_NE(e2e::findByName(result.dump(62), "leaderboardScreen"), nullptr);
    EXPECT_EQ(e2e::findByName(result.dump(68), "leaderboardScreen"), nullptr);
    EXPECT_TRUE(result.dump(68)["alerts"].empty());
}

// Scrolled until only the bottom border of the first row's picture is left inside the list (3.2
// of its 92 units), that row is not shown: its border alone read as a line along the list's top
// edge in a window. The rows below it show as before.
TEST(Leaderboard, ARowScrolledAllButOutIsNotShownAlongTheListsTopEdge) {
    e2e::Sandbox sandbox;
    writeTenScores(sandbox);
    auto probe = sandbox.run({.script = "25 tap 0 0\n", .frames = 28, .dumps = {20}});
    ASSERT_EQ(probe.status, 0) << probe.err;
    std::string script = tapOn(probe.dump(20), "btnHighScore", 25);
    ASSERT_FALSE(script.empty());
    script += e2e::game::touchAt(30, "began", 270, 700);
    for (int i = 1; i <= 4; ++i) script += e2e::game::touchAt(30 + i, "moved", 270, 700 - 23.2 * i);
    script += e2e::game::touchAt(44, "ended", 270, 607.2);  // held still before: no fling
    auto result = sandbox.run({.script = script, .frames = 48, .dumps = {47}});
    ASSERT_EQ(result.status, 0) << result.err;

    std::map<std::string, bool> shown;
    for (const json* o : e2e::allObjects(result.dump(47))) {
        const std::string name = o->value("name", "");
        if (name == "row1" || name == "row2") {
            shown[name] = o->value("visible", true);
            const json& bounds = (*o)["bounds"];
            if (name == "row1") {
                EXPECT_NEAR(bounds[3].get<double>(), 153.2, 0.5);  // the list's top is at 150
            }
        }
    }
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_FALSE(shown["row1"]);
    EXPECT_TRUE(shown["row2"]);
}

}  // namespace
