// The menu and its panels under untimely input: taps during slides, taps on two panels at once,
// the back key over a panel, and a menu torn down while its slides, toasts and login still run.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"
#include "online/facebook_peer.h"

namespace {

using e2e::menu::map;
using e2e::menu::tapMenu;
using e2e::menu::xOf;
using nlohmann::json;

TEST(MenuFaults, TapsOnTwoPanelButtonsInOneFrameOpenOnlyTheFirst) {
    const e2e::menu::Point upgrade = e2e::menu::at(map().menu, "mainPage", "btnUpgrade");
    const e2e::menu::Point settings = e2e::menu::at(map().menu, "mainPage", "btnSettings");
    struct Case {
        const char* how;
        std::string script;
    };
    const Case cases[] = {
        {"one tap after the other", tapMenu(10, "btnUpgrade") + tapMenu(10, "btnSettings")},
        {"two fingers", e2e::game::touchAt(10, "began", upgrade.x, upgrade.y, 0) +
                            e2e::game::touchAt(10, "began", settings.x, settings.y, 1) +
                            e2e::game::touchAt(10, "ended", upgrade.x, upgrade.y, 0) +
                            e2e::game::touchAt(10, "ended", settings.x, settings.y, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        e2e::Sandbox sandbox;
        sandbox.writeSettings(e2e::menu::menuSettings());
        auto result = sandbox.run({.script = c.script, .frames = 60, .dumps = {60}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(xOf(result.dump(60), "sceneUpgrade"), 0);
        EXPECT_EQ(e2e::findByName(result.dump(60), "sceneSettings"), nullptr);
        EXPECT_EQ(result.dump(60).value("scene", ""), "sceneMenu");
    }
}

// Over a panel the back key is the panel's back button: the panel slides away, the main page
// comes back, and no exit alert is asked.
TEST(MenuFaults, TheBackKeyOverAPanelClosesItAsItsBackButtonDoes) {
    for (const auto& [button, panel] :
         {std::pair{"btnUpgrade", "sceneUpgrade"}, std::pair{"btnSettings", "sceneSettings"}}) {
        SCOPED_TRACE(panel);
        e2e::Sandbox sandbox;
        sandbox.writeSettings(e2e::menu::menuSettings());
        auto result =
            sandbox.run({.script = tapMenu(10, button) + "60 key back down\n60 key back up\n",
                         .frames = 110,
                         .dumps = {61, 110}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(result.dump(61)["alerts"].empty());
        const json& after = result.dump(110);
        EXPECT_TRUE(after["alerts"].empty());
        EXPECT_GE(xOf(after, panel), 500);
        EXPECT_NEAR(xOf(after, "mainPage"), 0, 1);
    }
}

TEST(MenuFaults, ABackTapWhileAPanelStillSlidesInDoesNothing) {
    for (const auto& [button, panel] :
         {std::pair{"btnUpgrade", "sceneUpgrade"}, std::pair{"btnSettings", "sceneSettings"}}) {
        SCOPED_TRACE(panel);
        e2e::Sandbox sandbox;
        sandbox.writeSettings(e2e::menu::menuSettings());
        // At frame 45 the elastic slide has the panel within a few units of its resting place.
        const e2e::menu::Point back =
            e2e::menu::at(std::string(panel) == "sceneUpgrade" ? map().upgrade : map().settings,
                          panel, "btnBack");
        auto result = sandbox.run({.script = tapMenu(10, button) + e2e::menu::tapAt(45, back),
                                   .frames = 80,
                                   .dumps = {45, 80},
                                   .trace = true});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(e2e::game::traceAt(result, 45).value("onTransition", false));
        EXPECT_NEAR(xOf(result.dump(45), panel), 0, 5) << "the tap found the back button";
        EXPECT_EQ(xOf(result.dump(80), panel), 0);
        EXPECT_TRUE(e2e::game::visibleIn(result.dump(80), "dimmer"));
        EXPECT_LT(xOf(result.dump(80), "mainPage"), -500);
    }
}

TEST(MenuFaults, ATapOnAPanelButtonWhileTheMainPageSlidesBackReopensThePanelCleanly) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    // Back at 60 brings the main page back over 1.5 s; the upgrade button is tapped where it
    // stands at rest while the page is still on its way, then back again once all is still.
    auto result =
        sandbox.run({.script = tapMenu(10, "btnUpgrade") + e2e::menu::tapUpgrade(60, "btnBack") +
                               tapMenu(80, "btnUpgrade") + e2e::menu::tapUpgrade(140, "btnBack"),
                     .frames = 200,
                     .dumps = {79, 139, 200},
                     .trace = true});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(xOf(result.dump(79), "mainPage"), 0) << "still sliding when tapped";
    const json& reopened = result.dump(139);
    EXPECT_EQ(xOf(reopened, "sceneUpgrade"), 0);
    EXPECT_TRUE(e2e::game::visibleIn(reopened, "dimmer"));
    EXPECT_FALSE(e2e::game::traceAt(result, 139).value("onTransition", true));
    const json& closed = result.dump(200);
    EXPECT_EQ(xOf(closed, "sceneUpgrade"), 540);
    EXPECT_EQ(xOf(closed, "mainPage"), 0);
    EXPECT_FALSE(e2e::game::visibleIn(closed, "dimmer"));
    EXPECT_FALSE(e2e::game::traceAt(result, 200).value("onTransition", true));
}

TEST(MenuFaults, AMenuTornDownDuringItsSlidesAndToastsLeavesNothingBehind) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    // The start tap comes first, so the upgrade tap of the same frame still finds the menu; the
    // menu goes at the end of that frame with both slides running. The second run leaves a toast
    // of the settings panel running as the game starts.
    auto slides = sandbox.run({.script = tapMenu(10, "btnStartGame") + tapMenu(10, "btnUpgrade"),
                               .frames = 90,
                               .dumps = {11, 90}});
    ASSERT_EQ(slides.status, 0) << slides.err;
    EXPECT_EQ(slides.dump(11).value("scene", ""), "sceneGame");
    EXPECT_EQ(e2e::findByName(slides.dump(11), "sceneUpgrade"), nullptr);
    EXPECT_EQ(e2e::findByName(slides.dump(11), "mainPage"), nullptr);

    auto toast =
        sandbox.run({.script = tapMenu(10, "btnSettings") + e2e::menu::tapSettings(60, "upload") +
                               e2e::menu::tapSettings(61, "btnBack") + tapMenu(110, "btnStartGame"),
                     .frames = 150,
                     .dumps = {111, 150}});
    ASSERT_EQ(toast.status, 0) << toast.err;
    EXPECT_EQ(toast.dump(111).value("scene", ""), "sceneGame");
    EXPECT_NE(e2e::findByName(toast.dump(111), "toastText"), nullptr) << "outlives the menu";
    EXPECT_EQ(e2e::findByName(toast.dump(150), "toast"), nullptr) << "and goes by itself";
    EXPECT_EQ(toast.dump(150).value("scene", ""), "sceneGame");
}

TEST(MenuFaults, AMenuLeftWhileItsLoginStillRunsLosesNothing) {
    online_test::FacebookPeer peer;
    e2e::Sandbox sandbox;
    json settings = e2e::menu::menuSettings();
    settings["urlOpener"] = FAKE_BROWSER_EXE;
    settings["services"]["facebookAppId"] = online_test::kAppId;
    settings["services"]["facebookGraphBase"] = peer.base();
    settings["services"]["facebookDialogBase"] = peer.base();
    sandbox.writeSettings(settings);
    ASSERT_TRUE(e2e::game::writeRecord(sandbox, {{"bounce", 2}, {"powerUpLeft", 5}}, "u"));
    // The login opened by connect runs in the browser and then fetches the profile; the game is
    // entered at once, and the run goes on while the answers come in real time. Headless frames
    // take no real time, so a busy machine gets longer runs until the profile has come.
    const std::string script = tapMenu(10, "btnFacebookConnect") + tapMenu(11, "btnStartGame");
    e2e::RunResult result;
    int frames = 30000;
    while (true) {
        result = sandbox.run({.script = script, .frames = frames, .dumps = {12, frames}});
        ASSERT_EQ(result.status, 0) << result.err;
        if (e2e::game::readRecord(sandbox, "b") || frames >= 30000 * 64) break;
        frames *= 4;
    }
    EXPECT_EQ(result.dump(12).value("scene", ""), "sceneGame");
    EXPECT_EQ(result.dump(frames).value("scene", ""), "sceneGame");
    const std::vector<std::string> requests = peer.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "GET /me"), requests.end())
        << "the profile was fetched after the menu had gone";
    const auto b = e2e::game::readRecord(sandbox, "b");
    ASSERT_TRUE(b) << result.err;
    EXPECT_EQ(b->value("id", ""), "10001");
    EXPECT_EQ(b->value("access_token", ""), online_test::kToken);
    EXPECT_EQ(e2e::game::readRecord(sandbox, "u").value_or(json()).value("powerUpLeft", -1), 5);
}

}  // namespace
