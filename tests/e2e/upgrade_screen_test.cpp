// The upgrade screen as a player meets it: its slides, buying and selling levels, its numbers,
// its sounds, the descriptions, and what it does with odd records and untimely taps.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"
#include "engine/transitions.h"
#include "shell/utils.h"

namespace {

using e2e::menu::map;
using e2e::menu::tapMenu;
using e2e::menu::tapUpgrade;
using e2e::menu::textIn;
using nlohmann::json;

constexpr const char* kPanel = "sceneUpgrade";
// Turns a count of frames into animation time at 30 frames a second. A slide of 1500 ms takes 45
// frames, so one started at frame 10 ends at frame 55, and one of 500 ms takes 15 frames.
constexpr double kFrameMs = 1000.0 / 30;

// Builds a record with all seven fields, so that a test can compare the whole stored record with
// one equality. The four levels that are not parameters start at 0, and a test that needs another
// value sets it afterwards.
json levels(int bounce, int energy, int powerUpLeft) {
    return {
        {"bounce", bounce}, {"energy", energy},          {"gravity", 0}, {"point", 0}, {"power", 0},
        {"spore", 0},       {"powerUpLeft", powerUpLeft}};
}

// Prepares a sandbox for one test: the menu settings first, then the upgrade record under "u".
// Passing nullopt writes no such record, which is how the case without a record is set up. The
// sandbox is a public member because the tests run the game through it and may write further
// records before they do.
struct UpgradeRun {
    e2e::Sandbox sandbox;
    explicit UpgradeRun(std::optional<json> record) {
        sandbox.writeSettings(e2e::menu::menuSettings());
        // EXPECT and not ASSERT, because a fatal assertion returns from its function and gtest
        // does not allow that in a constructor. After a failed write the test is marked as failed
        // but still goes on.
        if (record) {
            EXPECT_TRUE(e2e::game::writeRecord(sandbox, *record, "u"));
        }
    }
    // Reads the record back through the sandbox, so after a run it tells what was stored, while
    // the dumps tell what was on screen. Several tests below need the two to be checked apart.
    std::optional<json> record() const { return e2e::game::readRecord(sandbox, "u"); }
};

// The panel opens at frame 10 and is at rest from frame 55 on.
std::string opened(std::string more = {}) {
    return tapMenu(10, "btnUpgrade") + more;
}

// The expected positions come from engine::ease itself, so the test pins which curve, duration and
// starting frame each slide uses, not the arithmetic of the curves.
TEST(UpgradeScreen, SlidesInElasticallyOverASecondAndAHalfAndOutExponentiallyInHalfASecond) {
    e2e::Sandbox sandbox;
    // Frame 10 is the tap itself, at time 0. Frames 54 and 55 stand on either side of the end: 44
    // frames are about 1467 ms, still moving, and 45 are 1500 ms, at rest.
    const std::vector<int> in = {10, 14, 19, 25, 32, 40, 54, 55};
    const std::vector<int> out = {70, 73, 76, 80, 84, 85};
    std::vector<int> frames = in;
    frames.insert(frames.end(), out.begin(), out.end());
    auto result = sandbox.run({.script = opened(tapUpgrade(70, "btnBack")),
                               .frames = 86,
                               .dumps = frames,
                               .trace = true});
    ASSERT_EQ(result.status, 0) << result.err;
    constexpr double kWidth = 540;
    for (int frame : in) {
        SCOPED_TRACE(frame);
        // The panel and the menu page start together but run for different times. At frame 25, t
        // is 500 ms: the panel is a third of the way through its time, while the page has already
        // reached -540. The min holds the shorter slide at its end for the later frames, where t /
        // 500 would exceed 1.
        const double t = (frame - 10) * kFrameMs;
        const json& d = result.dump(frame);
        EXPECT_NEAR(
            e2e::menu::xOf(d, kPanel),
            kWidth * (1 - engine::ease(engine::Easing::outElastic, std::min(1.0, t / 1500))), 0.01);
        EXPECT_NEAR(e2e::menu::xOf(d, "mainPage"),
                    -kWidth * engine::ease(engine::Easing::outExpo, std::min(1.0, t / 500)), 0.01);
        EXPECT_EQ(e2e::game::traceAt(result, frame).value("onTransition", false), frame < 55);
    }
    for (int frame : out) {
        SCOPED_TRACE(frame);
        const double t = (frame - 70) * kFrameMs;
        const json& d = result.dump(frame);
        EXPECT_NEAR(e2e::menu::xOf(d, kPanel),
                    kWidth * engine::ease(engine::Easing::outExpo, std::min(1.0, t / 500)), 0.01);
        // Here the page takes the long elastic curve back and the panel the short one. No min is
        // needed: the last frame looked at is 85, where t is 500 and t / 1500 is only a third.
        EXPECT_NEAR(e2e::menu::xOf(d, "mainPage"),
                    -kWidth * (1 - engine::ease(engine::Easing::outElastic, t / 1500)), 0.01);
    }
    EXPECT_FALSE(e2e::game::visibleIn(result.dump(70), "dimmer")) << "hidden at once on back";
    // Placed at half the content height less a quarter of its own height, so it shows centred.
    const json* panel = e2e::findByName(result.dump(55), kPanel);
    const auto& b = (*panel)["bounds"];
    // The panel's own y is not the middle of its bounds, so both are checked. With a height of
    // 400, for example, y would be 380 while the bounds run from 280 to 680, whose middle is 480.
    const double height = b[3].get<double>() - b[1].get<double>();
    EXPECT_NEAR(panel->value("y", 0.0), 480 - height / 4, 0.01);
    EXPECT_NEAR((b[1].get<double>() + b[3].get<double>()) / 2, 480, 0.01);
}

TEST(UpgradeScreen, ShowsItsRowsAndNumbersAsTabled) {
    const json& d = map().upgrade;
    const json* points = e2e::menu::findIn(d, kPanel, "lblPowerUpLeft");
    const json* powerUp = e2e::menu::findIn(d, kPanel, "powerUp");
    ASSERT_TRUE(points && powerUp);
    EXPECT_EQ(powerUp->value("sheet", ""), "animations/powerup.png");
    EXPECT_TRUE(powerUp->value("playing", false));
    // Bounds are left, top, right, bottom, with y growing downwards. Index 2 is therefore the
    // right edge of the count, and a smaller y further down means higher on the screen.
    EXPECT_LT((*points)["bounds"][2].get<double>(), e2e::menu::centreOf(*powerUp).x)
        << "the points stand left of the power-up";
    EXPECT_EQ(points->value("font", ""), "fonts.artifikaNumber");
    const json* firstIcon = e2e::menu::findIn(d, kPanel, "iconBounce");
    EXPECT_LT(e2e::menu::centreOf(*powerUp).y, e2e::menu::centreOf(*firstIcon).y);
    // Starts at the first icon's own top, so the first pass of the loop holds by itself and each
    // later pass compares a row's top with the bottom of the row before. The names must therefore
    // stay in the order of the rows from top to bottom.
    double previousBottom = (*firstIcon)["bounds"][1].get<double>();
    for (const char* name : {"Bounce", "Energy", "Gravity", "Point", "Power", "Spore"}) {
        SCOPED_TRACE(name);
        // The object names are put together from the row's name: "Bounce" gives iconBounce,
        // bgBounce, btnBounceMinus, btnBouncePlus and lblBouncePoint. For the row "Point" the
        // label is lblPointPoint.
        const std::string row(name);
        const json* icon = e2e::menu::findIn(d, kPanel, "icon" + row);
        const json* bar = e2e::menu::findIn(d, kPanel, "bg" + row);
        const json* minus = e2e::menu::findIn(d, kPanel, "btn" + row + "Minus");
        const json* plus = e2e::menu::findIn(d, kPanel, "btn" + row + "Plus");
        const json* level = e2e::menu::findIn(d, kPanel, "lbl" + row + "Point");
        ASSERT_TRUE(icon && bar && minus && plus && level);
        EXPECT_NEAR((*icon)["bounds"][1].get<double>(), previousBottom, 0.01) << "stacked";
        previousBottom = (*icon)["bounds"][3].get<double>();
        EXPECT_LT(e2e::menu::centreOf(*icon).x, 270);
        EXPECT_NEAR((*bar)["bounds"][2].get<double>() - (*bar)["bounds"][0].get<double>(), 120,
                    0.01);
        EXPECT_NEAR(bar->value("alpha", 0.0), 0.5, 1e-3);
        // The minus button ends exactly where the bar begins, and the plus button begins where the
        // bar ends, so the three stand edge to edge with the level centred on the bar.
        EXPECT_NEAR((*minus)["bounds"][2].get<double>(), (*bar)["bounds"][0].get<double>(), 0.01);
        EXPECT_NEAR((*plus)["bounds"][0].get<double>(), (*bar)["bounds"][2].get<double>(), 0.01);
        for (const json* o : {bar, minus, plus, level}) {
            EXPECT_NEAR(e2e::menu::centreOf(*o).y, e2e::menu::centreOf(*icon).y, 0.01);
        }
        EXPECT_NEAR(e2e::menu::centreOf(*level).x, e2e::menu::centreOf(*bar).x, 0.01);
        EXPECT_EQ(level->value("font", ""), "fonts.vanillaNumber");
        EXPECT_EQ(level->value("text", ""), "0");
    }
}

TEST(UpgradeScreen, ABuyAndASellMoveOnePointStoreAtOnceAndPlayTheSwappedSounds) {
    // From bounce 0, energy 2 and 3 points, the buy at frame 60 gives bounce 1 and 2 points, and
    // the sell at frame 80 gives energy 1 and 3 points again. The dump at 79 shows the sell's
    // sound silent just before, so that hearing it at 80 ties it to the sell.
    UpgradeRun run(levels(0, 2, 3));
    auto result = run.sandbox.run(
        {.script = opened(tapUpgrade(60, "btnBouncePlus") + tapUpgrade(80, "btnEnergyMinus")),
         .frames = 81,
         .dumps = {60, 79, 80}});
    ASSERT_EQ(result.status, 0) << result.err;
    const json& bought = result.dump(60);
    EXPECT_EQ(textIn(bought, kPanel, "lblBouncePoint"), "1");
    EXPECT_EQ(textIn(bought, kPanel, "lblPowerUpLeft"), "2");
    EXPECT_TRUE(e2e::menu::playing(bought, "sounds/btnDowngrade00.wav")) << "a buy plays downgrade";
    EXPECT_FALSE(e2e::menu::playing(bought, "sounds/btnUpgrade00.wav"));
    EXPECT_FALSE(e2e::menu::playing(result.dump(79), "sounds/btnUpgrade00.wav"));
    const json& sold = result.dump(80);
    EXPECT_EQ(textIn(sold, kPanel, "lblEnergyPoint"), "1");
    EXPECT_EQ(textIn(sold, kPanel, "lblPowerUpLeft"), "3");
    EXPECT_TRUE(e2e::menu::playing(sold, "sounds/btnUpgrade00.wav")) << "a sell plays upgrade";
    json expected = levels(1, 1, 3);
    EXPECT_EQ(run.record(), expected);
}

// With no points a buy changes nothing and stores nothing; the points shake, so that the player
// sees why, and then stand where they stood.
TEST(UpgradeScreen, WithNoPointsNothingChangesAndNothingIsStored) {
    // A fraction reads as its whole part; a store would write the whole part back.
    json record = levels(2, 0, 0);
    record["spore"] = 2.5;
    UpgradeRun run(record);
    // The sell a frame after the buy has a level to give back, yet it is expected to change
    // nothing either while there are no points: bounce still reads 2 at frame 62 and the record
    // stays as it was.
    auto result = run.sandbox.run(
        {.script = opened(tapUpgrade(60, "btnBouncePlus") + tapUpgrade(61, "btnBounceMinus")),
         .frames = 90,
         .dumps = {59, 62, 64, 90}});
    ASSERT_EQ(result.status, 0) << result.err;
    auto pointsX = [&](int frame) {
        const json* points = e2e::menu::findIn(result.dump(frame), kPanel, "lblPowerUpLeft");
        return points ? points->value("x", 0.0) : -1.0;
    };
    // Frame 59 is the last one before the buy and gives the resting place. Two moments of the
    // shake are compared with it, and frame 90, a second after the tap, must be back there.
    EXPECT_NE(pointsX(62), pointsX(59)) << "the points shake";
    EXPECT_NE(pointsX(64), pointsX(59));
    EXPECT_NEAR(pointsX(90), pointsX(59), 1e-3) << "and come to rest where they were";
    EXPECT_EQ(textIn(result.dump(62), kPanel, "lblBouncePoint"), "2");
    EXPECT_EQ(textIn(result.dump(62), kPanel, "lblSporePoint"), "2");
    EXPECT_FALSE(e2e::menu::playing(result.dump(62), "sounds/btnUpgrade00.wav"));
    EXPECT_FALSE(e2e::menu::playing(result.dump(62), "sounds/btnDowngrade00.wav"));
    EXPECT_EQ(run.record(), record) << "the file is not written";
}

TEST(UpgradeScreen, ASellAtLevelZeroChangesNothingButStillStores) {
    json record = levels(0, 0, 4);
    // The fraction is the mark of a store. No level or point moves here, so the only trace a write
    // can leave is that 2.5 comes back as 2. The same mark stays at 2.5 in the test above, where
    // nothing is stored.
    record["spore"] = 2.5;
    UpgradeRun run(record);
    auto result = run.sandbox.run(
        {.script = opened(tapUpgrade(60, "btnBounceMinus")), .frames = 61, .dumps = {60}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(e2e::menu::playing(result.dump(60), "sounds/btnUpgrade00.wav"));
    EXPECT_EQ(textIn(result.dump(60), kPanel, "lblPowerUpLeft"), "4");
    json stored = levels(0, 0, 4);
    stored["spore"] = 2;
    EXPECT_EQ(run.record(), stored);
}

TEST(UpgradeScreen, WithTheSoundOffBuyingSellingAndGoingBackPlayNothing) {
    UpgradeRun run(levels(1, 0, 2));
    // Written before the run starts, so the game already has the sound off when the panel is
    // opened at frame 10. That tap is checked for silence along with the buy, the sell and the way
    // back.
    ASSERT_TRUE(
        e2e::game::writeRecord(run.sandbox, {{"sound", false}, {"tutorial", false}}, "pref"));
    auto result = run.sandbox.run(
        {.script = opened(tapUpgrade(60, "btnBouncePlus") + tapUpgrade(61, "btnBounceMinus") +
                          tapUpgrade(62, "btnBack")),
         .frames = 63,
         .dumps = {10, 60, 61, 62}});
    ASSERT_EQ(result.status, 0) << result.err;
    for (int frame : {10, 60, 61, 62}) {
        for (int channel = 1; channel <= 30; ++channel) {
            // The default of true makes a channel without a "playing" field fail, so a missing
            // report cannot pass for silence.
            EXPECT_FALSE(e2e::menu::channel(result.dump(frame), channel).value("playing", true))
                << frame << " channel " << channel;
        }
    }
    EXPECT_EQ(run.record(), levels(1, 0, 2)) << "bought and sold back all the same";
    // The setting silences the effects but not the music, which plays on at the same frame at
    // which all thirty channels above are quiet.
    EXPECT_TRUE(e2e::menu::playing(result.dump(62), "sounds/backsound00.mp3"));
}

TEST(UpgradeScreen, ASecondOpeningBuildsNothingNewAndShowsTheLevelsAsStored) {
    UpgradeRun run(levels(0, 0, 5));
    // Both taps on the plus button fall in frame 60 and both must count: gravity goes from 0 to 2
    // and the points from 5 to 3. Going back at 61 brings the menu page to rest after 1500 ms, at
    // frame 106, so the tap at 120 meets a menu that stands still.
    auto result = run.sandbox.run(
        {.script = opened(tapUpgrade(60, "btnGravityPlus") + tapUpgrade(60, "btnGravityPlus") +
                          tapUpgrade(61, "btnBack") + tapMenu(120, "btnUpgrade")),
         .frames = 121,
         .dumps = {120, 121}});
    ASSERT_EQ(result.status, 0) << result.err;
    const json& d = result.dump(121);
    // Building the panel anew on the second opening would leave two objects of the same name in
    // the dump. One panel and one button show that the first ones are used again, with their
    // numbers up to date.
    EXPECT_EQ(e2e::game::allNamed(d, kPanel).size(), 1u);
    EXPECT_EQ(e2e::game::allNamed(d, "btnGravityPlus").size(), 1u);
    EXPECT_EQ(textIn(d, kPanel, "lblGravityPoint"), "2");
    EXPECT_EQ(textIn(d, kPanel, "lblPowerUpLeft"), "3");
    EXPECT_EQ(run.record().value_or(json()).value("gravity", -1), 2);
    EXPECT_EQ(e2e::menu::xOf(result.dump(120), kPanel), 540) << "slides in again from the right";
    EXPECT_LT(e2e::menu::xOf(d, kPanel), 540);
}

TEST(UpgradeScreen, ReadsOddRecordsByTheDefaultsRule) {
    struct Case {
        const char* what;
        std::optional<json> stored;
        json shown;  // and then stored
    };
    json noPoints = levels(4, 1, 0);
    noPoints.erase("powerUpLeft");
    // The presence of "bounce" decides whether a record counts at all. Without it the whole record
    // gives way to zeros, even the energy of 3 and the 9 points. With it the levels are kept, and
    // missing points alone read as 0.
    const Case cases[] = {
        {"no record", std::nullopt, levels(0, 0, 0)},
        {"a record without bounce", json{{"energy", 3}, {"powerUpLeft", 9}}, levels(0, 0, 0)},
        {"levels without points", noPoints, levels(4, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UpgradeRun run(c.stored);
        auto result = run.sandbox.run({.script = opened(), .frames = 56, .dumps = {56}});
        ASSERT_EQ(result.status, 0) << result.err;
        const json& d = result.dump(56);
        // Formats the expected number with the shell's own comma function, so the cases can state
        // plain values and still be compared with the text of a label.
        const auto number = [](const json& record, const char* field) {
            return shell::comma_value(record.value(field, 0.0));
        };
        EXPECT_EQ(textIn(d, kPanel, "lblBouncePoint"), number(c.shown, "bounce"));
        EXPECT_EQ(textIn(d, kPanel, "lblEnergyPoint"), number(c.shown, "energy"));
        EXPECT_EQ(textIn(d, kPanel, "lblPowerUpLeft"), number(c.shown, "powerUpLeft"));
        // Only a record made afresh is checked in the file. For levels without points the test
        // looks at the screen alone and does not pin what is stored.
        if (!c.stored || !c.stored->contains("bounce")) {
            EXPECT_EQ(run.record(), c.shown) << "the fresh record is stored at once";
        }
    }
}

TEST(UpgradeScreen, LevelsInTheThousandsShowCommasAndStillTrade) {
    // The trade takes the points from 1,000 down to 999, so their comma has to go, while the level
    // keeps both of its own. The stored record holds plain numbers without commas.
    UpgradeRun run(levels(1234567, 0, 1000));
    auto result = run.sandbox.run(
        {.script = opened(tapUpgrade(60, "btnBouncePlus")), .frames = 61, .dumps = {61}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(textIn(result.dump(61), kPanel, "lblBouncePoint"), "1,234,568");
    EXPECT_EQ(textIn(result.dump(61), kPanel, "lblPowerUpLeft"), "999");
    EXPECT_EQ(run.record(), levels(1234568, 0, 999));
}

// Numbers far too long for their room shrink to fit it: a level stays between its − and +, the
// points left of the power-up and inside the panel; a short number keeps its height.
TEST(UpgradeScreen, EveryNumberFitsItsRoomAtTheExtremes) {
    // Bounce stays at a single digit on purpose, since its height is checked below as that of a
    // short number. The two large values are near the top of a signed 32-bit integer,
    // 2,147,483,647, and take 13 characters with their commas.
    json record = levels(7, 2'000'000'000, 2'000'000'000);
    UpgradeRun run(record);
    auto result = run.sandbox.run({.script = opened(), .frames = 60, .dumps = {60}});
    ASSERT_EQ(result.status, 0) << result.err;
    const json& d = result.dump(60);
    // Reports a missing object and hands back an empty box, so the checks after it can go on
    // reading four edges. A fatal assertion cannot be used here, as the lambda returns a value.
    auto box = [&](const std::string& name) {
        const json* o = e2e::menu::findIn(d, kPanel, name);
        EXPECT_NE(o, nullptr) << name;
        return o ? (*o)["bounds"] : json::array({0, 0, 0, 0});
    };
    EXPECT_EQ(textIn(d, kPanel, "lblEnergyPoint"), "2,000,000,000");
    const json level = box("lblEnergyPoint"), minus = box("btnEnergyMinus"),
               plus = box("btnEnergyPlus");
    EXPECT_GT(level[0].get<double>(), minus[2].get<double>());
    EXPECT_LT(level[2].get<double>(), plus[0].get<double>());
    // The scale is measured on the bounce level: a short one there stands 40 tall.
    const json bounce = box("lblBouncePoint");
    EXPECT_NEAR(bounce[3].get<double>() - bounce[1].get<double>(), 40, 0.01);

    EXPECT_EQ(textIn(d, kPanel, "lblPowerUpLeft"), "2,000,000,000");
    const json points = box("lblPowerUpLeft"), panel = box("background");
    EXPECT_LT(points[2].get<double>(),
              e2e::menu::centreOf(*e2e::menu::findIn(d, kPanel, "powerUp")).x);
    EXPECT_GT(points[0].get<double>(), panel[0].get<double>() + 20);
}

// The points are scaled on the count itself: whatever it holds (a comma reaches below the
// digits), it stands 61 tall.
TEST(UpgradeScreen, ThePointsStand61TallWhateverTheCount) {
    for (const int points : {0, 7, 1070}) {
        SCOPED_TRACE(points);
        UpgradeRun run(levels(0, 0, points));
        auto result = run.sandbox.run({.script = opened(), .frames = 60, .dumps = {60}});
        ASSERT_EQ(result.status, 0) << result.err;
        const json* shown = e2e::menu::findIn(result.dump(60), kPanel, "lblPowerUpLeft");
        ASSERT_NE(shown, nullptr);
        const json& b = (*shown)["bounds"];
        EXPECT_NEAR(b[3].get<double>() - b[1].get<double>(), 61, 0.01);
    }
}

}  // namespace

// --- the description panel -------------------------------------------------------------------

namespace {

// The unnamed namespace opened again here is the same one as above within this source file, so
// kPanel, levels and UpgradeRun can be used as they are.
constexpr const char* kDescription = "upgradeDescription";

TEST(UpgradeDescription, TellsWhatTheUpgradeDoesAtTheCurrentLevel) {
    // Energy 3 makes the level line something to work out: 2 % less 3 times 0.01 is the 1.97 %
    // expected below. There are no points in hand, so the description must open without any.
    UpgradeRun run(levels(0, 3, 0));
    auto result = run.sandbox.run(
        {.script = opened(tapUpgrade(60, "iconEnergy")), .frames = 61, .dumps = {61}});
    ASSERT_EQ(result.status, 0) << result.err;
    const json& d = result.dump(61);
    EXPECT_TRUE(e2e::game::visibleIn(d, kDescription));
    EXPECT_EQ(textIn(d, kDescription, "descriptionName"), "Energy");
    EXPECT_EQ(e2e::menu::findIn(d, kDescription, "descriptionName")->value("font", ""),
              "fonts.alegreyaFull");
    // Only the two figures are looked for, so the wording around them may change without breaking
    // the test.
    const std::string effect = textIn(d, kDescription, "descriptionEffect");
    EXPECT_NE(effect.find("0.01"), std::string::npos) << effect;
    EXPECT_NE(effect.find("2 %"), std::string::npos) << effect;
    EXPECT_EQ(textIn(d, kDescription, "descriptionLevel"), "Level 3: 1.97 % a step");
    EXPECT_NE(textIn(d, kDescription, "descriptionPrice").find("one point"), std::string::npos);
    EXPECT_EQ(e2e::menu::findIn(d, kDescription, "descriptionFrame")->value("frame", ""),
              "background_frame_description");
    EXPECT_TRUE(e2e::menu::shown(d, kDescription, "btnCloseDescription"));
}

TEST(UpgradeDescription, ClosesByItsButtonTheBackKeyOrATapOnTheCoverThatReachesNothingBeneath) {
    // The cover lies over the spore row's buy button; a tap there must not buy.
    const e2e::menu::Point plus = e2e::menu::at(map().upgrade, kPanel, "btnSporePlus");
    const json& frame =
        (*e2e::menu::findIn(map().description, kDescription, "descriptionFrame"))["bounds"];
    // Guards the third case. If the layout moved the button up behind the frame, a tap there would
    // no longer land on the bare cover and the case would prove nothing about it.
    ASSERT_GT(plus.y, frame[3].get<double>())
        << "the button lies beside the frame, under the cover";
    struct Case {
        const char* how;
        std::string close;  // at frame 70
    };
    const Case cases[] = {
        {"the close button", e2e::menu::tapDescription(70, "btnCloseDescription")},
        {"the back key", "70 key back down\n70 key back up\n"},
        {"a tap on the cover over a buy button", e2e::menu::tapAt(70, plus)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // Four points are in hand so that a buy would succeed if the tap got through the cover:
        // spore would then read 1 and the record would hold 3 points. With none in hand the check
        // would pass whatever the cover did.
        UpgradeRun run(levels(0, 0, 4));
        auto result = run.sandbox.run({.script = opened(tapUpgrade(60, "iconSpore") + c.close),
                                       .frames = 72,
                                       .dumps = {69, 70, 72}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(e2e::game::visibleIn(result.dump(69), kDescription));
        EXPECT_FALSE(e2e::game::visibleIn(result.dump(70), kDescription));
        // The back key must be used up by the description: it neither raises the exit alert nor
        // closes the upgrade panel, which is still at x 0 two frames later.
        EXPECT_TRUE(result.dump(72)["alerts"].empty()) << "no exit alert";
        EXPECT_EQ(textIn(result.dump(72), kPanel, "lblSporePoint"), "0");
        EXPECT_EQ(run.record(), levels(0, 0, 4));
        EXPECT_EQ(e2e::menu::xOf(result.dump(72), kPanel), 0) << "the panel stays open";
    }
}

}  // namespace

// --- autoplay through the panels -------------------------------------------------------------

namespace {

TEST(UpgradeAutoplay, AfterEachRunSpendsEveryPointFromTheTopRowDownAndStartsTheNextFromTheMenu) {
    UpgradeRun run(levels(0, 0, 8));
    e2e::RunOptions options;
    options.seed = 3;  // its runs collect power-ups
    options.trace = true;
    options.extraArgs = {"--autoplay", "3", "--autoplay-upgrades"};
    auto result = run.sandbox.run(options);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = e2e::game::runLines(result);
    ASSERT_EQ(lines.size(), 3u) << result.out;

    // Every visit starts again at the top row and buys one level a row, round and round.
    std::array<int64_t, 6> expected{};
    // Follows the points as the game should spend them. inHand is what a visit can spend,
    // beginning with the 8 stored ones, and drops to 0 after each visit; collected keeps the sum
    // of what the runs earned for the check after the loop.
    int64_t inHand = 8, collected = 0;
    for (const auto& line : lines) {
        inHand += line.powerUps;
        collected += line.powerUps;
        // The count starts again at the top row on each visit, so the visits cannot be added up
        // first. Visits of 8 and 2 points give the rows 3, 3, 1, 1, 1, 1, whereas a single visit
        // of 10 would give 2, 2, 2, 2, 1, 1.
        for (int64_t tap = 0; tap < inHand; ++tap) ++expected[tap % 6];
        inHand = 0;
    }
    // Keeps the chosen seed honest: if no run earned a point, only the 8 starting points would be
    // spent and the later visits would go unchecked.
    EXPECT_GT(collected, 0) << "the runs earned points of their own";
    const std::optional<json> u = run.record();
    ASSERT_TRUE(u);
    const char* fields[] = {"bounce", "energy", "gravity", "point", "power", "spore"};
    // The fields are listed in the order of the rows on the screen, because the index is also the
    // row number that the count above used.
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ((*u)[fields[i]], expected[i]) << fields[i];
    EXPECT_EQ((*u)["powerUpLeft"], 0);

    // After each run the game went back to the menu, and the next run came from there, not from
    // Restart.
    int menuVisits = 0;
    std::string last;
    for (const json& frame : result.trace) {
        const std::string scene = frame.value("scene", "");
        EXPECT_NE(scene, "retry") << "frame " << frame.value("frame", 0);
        // Counts the changes into the menu and not the frames spent there. Since last starts out
        // empty, a menu in the first traced frame would count too, so three in all means that the
        // first run did not begin from it.
        if (scene != last && scene == "sceneMenu") ++menuVisits;
        last = scene;
    }
    EXPECT_EQ(menuVisits, 3) << "one after each run";
    // The last run is also followed by its visit to the upgrades, and the trace ends in the menu
    // instead of starting a fourth run.
    EXPECT_EQ(last, "sceneMenu");
}

}  // namespace
