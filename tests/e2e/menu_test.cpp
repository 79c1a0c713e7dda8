// The menu as a player meets it: its buttons, its music and sounds, the Facebook state.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <thread>

#include "common/url_opener_stub.h"
#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"
#include "e2e/picture.h"

namespace {

using nlohmann::json;

// Plays the game with taps scripted by frame number and judges it by the JSON dumps of chosen
// frames, its output and the files it leaves. Settings and records are written before the run,
// since the game reads them from disk. Each test asserts exit status 0 before it reads a dump, so
// a failed start shows its error output first. Helpers turn dumps into boxes and audio channels,
// and the tables give every case a new sandbox, so nothing stored by one case reaches the next.
TEST(Menu, StartGameEntersARunAndAMissedTapDoesNot) {
    e2e::Sandbox sandbox;
    // Dumps 8 and 9 lie between the two taps, so they show what the miss at frame 5 did; dump 40
    // leaves 30 frames for the change of scene after the hit at frame 10.
    auto result = sandbox.run(
        {.script = "5 tap 40 600\n10 tap 270 430\n", .frames = 40, .dumps = {8, 9, 40}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.dump(8).value("scene", ""), "sceneMenu") << "a tap beside the button";
    const json* button = e2e::findByName(result.dump(9), "btnStartGame");
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->value("visible", false));
    EXPECT_EQ(result.dump(40).value("scene", ""), "sceneGame");
}

// Channels are numbered from 1 and the array from 0, so channel 32 is element 31. A dump without
// audio gives an empty array, and at() then throws instead of returning a made-up channel.
json channel(const json& dump, int number) {
    return dump.value("audio", json::array()).at(number - 1);
}

TEST(Menu, PlaysItsMusicOnChannel32AndFadesItOutWhenARunStarts) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.script = "10 tap 270 430\n", .frames = 60, .dumps = {5, 60}});
    ASSERT_EQ(result.status, 0) << result.err;
    // The fallbacks here are chosen to fail: a missing file reads as null, a missing volume as 0.0
    // and, further down, a missing "playing" as true.
    EXPECT_EQ(channel(result.dump(5), 32).value("file", json()), "sounds/backsound00.mp3");
    EXPECT_EQ(channel(result.dump(5), 32).value("volume", 0.0), 1.0);
    EXPECT_FALSE(channel(result.dump(60), 32).value("playing", true)) << "faded out with the menu";
    // The fade lowers the volume of the channel itself, so it has to be back at 1.0 once the music
    // has stopped, or the next tune there would start silent.
    EXPECT_EQ(channel(result.dump(60), 32).value("volume", 0.0), 1.0) << "ready for the next";
}

TEST(Menu, WithTheSoundOffTheMusicRunsSilently) {
    e2e::Sandbox sandbox;
    sandbox.writeSettings(e2e::game::baseSettings());
    // The sound switch lives in the "pref" record, not in the settings file, and must be stored
    // before the run starts.
    ASSERT_TRUE(e2e::game::writeRecord(sandbox, {{"sound", false}, {"tutorial", true}}, "pref"));
    auto result = sandbox.run({.frames = 30, .dumps = {30}});
    ASSERT_EQ(result.status, 0) << result.err;
    // Sound off means volume 0 on a channel that still plays; a channel that was never started
    // would fail here.
    EXPECT_TRUE(channel(result.dump(30), 32).value("playing", false));
    EXPECT_EQ(channel(result.dump(30), 32).value("volume", 1.0), 0.0);
}

}  // namespace

// --- the full menu ---------------------------------------------------------------------------

namespace {

using e2e::menu::map;
using e2e::menu::tapMenu;
using nlohmann::json;

// Edges in content units, with y growing downwards, so a smaller cy is higher on the screen. A box
// from -90 to 630 has width 720 and cx (-90 + 630) / 2 = 270.
struct Box {
    double left, top, right, bottom;
    double cx() const { return (left + right) / 2; }
    double cy() const { return (top + bottom) / 2; }
    double width() const { return right - left; }
    double height() const { return bottom - top; }
};

// A missing object is recorded as a failure and gives a box of zeros, so the remaining checks
// still run. ASSERT_NE cannot be used here, because it returns without a value.
Box boxOf(const json& dump, const std::string& name) {
    const json* object = e2e::findByName(dump, name);
    if (!object) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    const auto& b = (*object)["bounds"];
    return {b[0].get<double>(), b[1].get<double>(), b[2].get<double>(), b[3].get<double>()};
}

json facebookRecord(std::optional<double> hoursAgo, bool withId = true) {
    json record = json::object();
    if (withId) record["id"] = "1234567890";
    record["email"] = "player@example.org";
    record["access_token"] = "stored-token";
    if (hoursAgo) record["expiration"] = static_cast<double>(std::time(nullptr)) - *hoursAgo * 3600;
    return record;
}

// Settings with a Facebook application, so that a stored token can log in again by itself. The
// install report of the start meets a closed loopback port, never the real Graph.
json withFacebook() {
    json settings = e2e::game::baseSettings();
    settings["services"]["facebookAppId"] = "123456789012345";
    settings["services"]["facebookGraphBase"] = "http://127.0.0.1:9";
    return settings;
}

TEST(MainMenu, PlacesItsEightButtonsByMeaningOverABackgroundThatCoversTheScreen) {
    e2e::Sandbox sandbox;
    // Every service set up, so that all eight show.
    json everything = withFacebook();
    everything["services"]["storeUrl"] = "https://store.example/tumblet";
    sandbox.writeSettings(everything);
    // A window wider than the content: the screen shows 720 units across.
    auto result = sandbox.run({.frames = 5, .dumps = {5}, .window = "720x960"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json& dump = result.dump(5);
    constexpr double kTol = 0.01;

    // Layering from the back: background, main page, dimmer.
    const json& view = dump["root"]["children"].at(0);
    std::vector<std::string> layers;
    for (const json& child : view["children"]) layers.push_back(child.value("name", ""));
    EXPECT_EQ(layers, (std::vector<std::string>{"background", "mainPage", "dimmer"}));
    // The background covers the screen with its own shape kept: its wide picture at its size, cut
    // off at the sides; the dimmer is the screen's size.
    struct Cover {
        const char* name;
        double width, height;
    };
    for (const Cover& c : {Cover{"background", 1708, 960}, Cover{"dimmer", 720, 960}}) {
        const Box b = boxOf(dump, c.name);
        EXPECT_NEAR(b.width(), c.width, kTol) << c.name;
        EXPECT_NEAR(b.height(), c.height, kTol) << c.name;
        EXPECT_NEAR(b.cx(), 270, kTol) << c.name;
        EXPECT_NEAR(b.cy(), 480, kTol) << c.name;
    }
    const json* dimmer = e2e::findByName(dump, "dimmer");
    EXPECT_FALSE(dimmer->value("visible", true));
    EXPECT_NEAR(dimmer->value("alpha", 0.0), 0.6, 1e-3);

    const Box title = boxOf(dump, "title"), start = boxOf(dump, "btnStartGameFace"),
              invite = boxOf(dump, "buttonInvite"), high = boxOf(dump, "btnHighScoreFace"),
              upgrade = boxOf(dump, "btnUpgradeFace"), settings = boxOf(dump, "btnSettings"),
              rate = boxOf(dump, "btnRate"), connect = boxOf(dump, "btnFacebookConnect"),
              logout = boxOf(dump, "btnFacebookLogout");
    EXPECT_NEAR(title.cx(), 270, kTol) << "title at the top centre";
    EXPECT_LT(title.bottom, start.top);
    EXPECT_NEAR(start.cx(), 270, kTol) << "start in the centre, a little above the middle";
    EXPECT_LT(start.cy(), 480);
    EXPECT_GT(start.cy(), 380);
    EXPECT_NEAR(invite.left, start.right, kTol) << "invite touches the start button";
    EXPECT_NEAR(invite.cy(), start.cy(), kTol);
    for (const Box& lower : {high, upgrade})
        EXPECT_NEAR(lower.cy(), start.cy() + start.height(), kTol) << "a button height lower";
    EXPECT_LT(high.cx(), 270);
    EXPECT_GT(upgrade.cx(), 270);
    EXPECT_NEAR(rate.cx(), 270 + 1.5 * rate.width(), kTol) << "rate 1.5 widths right of centre";
    EXPECT_GT(rate.bottom, 900);
    EXPECT_LT(rate.bottom, 960) << "near the bottom of the screen";
    EXPECT_NEAR(settings.cy(), rate.cy(), kTol) << "settings on the bottom row";
    EXPECT_GT(settings.left, 270);
    EXPECT_LT(settings.right, rate.left);
    EXPECT_NEAR(connect.cy(), rate.cy() - connect.height(), kTol) << "one own height higher";
    EXPECT_NEAR(logout.cy(), connect.cy(), kTol);
    EXPECT_LT(connect.cx(), 270);
    EXPECT_GT(logout.cx(), 270);
    EXPECT_TRUE(e2e::game::visibleIn(dump, "btnFacebookConnect")) << "no stored login";
    EXPECT_FALSE(e2e::game::visibleIn(dump, "btnFacebookLogout"));

    // The big buttons: an animated face each, the label a little up (and left) of its centre.
    for (const std::string big : {"btnStartGame", "btnHighScore", "btnUpgrade"}) {
        const json* face = e2e::findByName(dump, big + "Face");
        ASSERT_NE(face, nullptr) << big;
        EXPECT_EQ(face->value("sheet", ""), "img/buttonImage.png") << big;
        EXPECT_TRUE(face->value("playing", false)) << big;
        const json* label = e2e::findByName(dump, big + "Label");
        ASSERT_NE(label, nullptr) << big;
        EXPECT_EQ(label->value("y", 0.0), -10) << big;
        EXPECT_EQ(label->value("x", 0.0), big == "btnUpgrade" ? 0 : -10) << big;
    }
}

// What a player sees of the menu's meadow at every shape of the window, portrait to wider than
// 16:9: the meadow along the whole bottom, and up to 16:9 the sun and the mushrooms where a
// portrait screen has them, at the content's scale. Wider still, the sky gives way above.
TEST(MainMenu, TheMeadowShowsAlongTheBottomAndItsLandmarksStayInPlaceAtEveryWindowShape) {
    struct Window {
        int w, h;
        bool landmarks;
    };
    struct Landmark {
        const char* what;
        double x, y;  // in the content
        std::function<bool(SDL_Color)> looks;
    };
    const std::vector<Landmark> landmarks = {
        {"the sun", 474, 134, [](SDL_Color c) { return c.r > 240 && c.g > 190 && c.b < 160; }},
        {"the big mushroom's cap", 60, 820,
         [](SDL_Color c) { return c.r > 200 && c.g < 120 && c.b < 120; }},
        {"the right mushroom's cap", 485, 840,
         [](SDL_Color c) { return c.r > 200 && c.g < 120 && c.b < 120; }},
    };
    for (const Window& window :
         {Window{540, 960, true}, Window{810, 960, true}, Window{1280, 800, true},
          Window{1920, 1080, true}, Window{2560, 1080, false}}) {
        const std::string size = std::to_string(window.w) + "x" + std::to_string(window.h);
        SCOPED_TRACE(size);
        e2e::Sandbox sandbox;
        auto result = sandbox.run({.frames = 5, .screenshots = {5}, .window = size});
        ASSERT_EQ(result.status, 0) << result.err;
        const e2e::Picture shot(result.shots.at(5));
        ASSERT_TRUE(shot.surface);
        ASSERT_EQ(shot.width(), window.w);
        // Content to window pixels: the content's scale, the screen's origin.
        const double k = std::min(window.w / 540.0, window.h / 960.0);
        const double left = (540 - window.w / k) / 2, top = (960 - window.h / k) / 2;
        auto pixel = [&](double x, double y) {
            return shot.at(static_cast<int>((x - left) * k), static_cast<int>((y - top) * k));
        };
        // The band below the buttons, across the whole window.
        int green = 0, pixels = 0;
        for (int y = static_cast<int>((944 - top) * k); y < static_cast<int>((958 - top) * k);
             ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const SDL_Color c = shot.at(x, y);
                ++pixels;
                green += c.g > c.r + 20 && c.g > c.b + 20;
            }
        }
        EXPECT_GE(green, pixels * 9 / 10) << "meadow green along the bottom";
        if (!window.landmarks) continue;
        for (const Landmark& mark : landmarks) {
            const SDL_Color c = pixel(mark.x, mark.y);
            EXPECT_TRUE(mark.looks(c))
                << mark.what << " is " << int(c.r) << "," << int(c.g) << "," << int(c.b);
        }
    }
}

// A button whose service is not set up would do nothing: it is not shown, and the others keep
// their places. Rate needs a store page; invite and the Facebook buttons a Facebook application.
TEST(MainMenu, OnlyButtonsWhoseServiceIsSetUpShowAndNoneMoves) {
    struct Case {
        const char* what;
        bool store, facebook;
    };
    const Case cases[] = {
        {"nothing", false, false}, {"a store page", true, false}, {"Facebook", false, true}};
    std::map<std::string, Box> places;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Sandbox sandbox;
        json settings = c.facebook ? withFacebook() : e2e::game::baseSettings();
        if (c.store) settings["services"]["storeUrl"] = "https://store.example/tumblet";
        sandbox.writeSettings(settings);
        auto result = sandbox.run({.frames = 5, .dumps = {5}});
        ASSERT_EQ(result.status, 0) << result.err;
        const json& dump = result.dump(5);
        EXPECT_EQ(e2e::game::visibleIn(dump, "btnRate"), c.store);
        EXPECT_EQ(e2e::game::visibleIn(dump, "buttonInvite"), c.facebook);
        EXPECT_EQ(e2e::game::visibleIn(dump, "btnFacebookConnect"), c.facebook);
        EXPECT_FALSE(e2e::game::visibleIn(dump, "btnFacebookLogout"));
        for (const char* always : {"btnStartGame", "btnHighScore", "btnUpgrade", "btnSettings"}) {
            EXPECT_TRUE(e2e::game::visibleIn(dump, always)) << always;
            const Box b = boxOf(dump, always);
            auto [it, first] = places.emplace(always, b);
            EXPECT_NEAR(b.left, it->second.left, 0.01) << always;
            EXPECT_NEAR(b.top, it->second.top, 0.01) << always;
        }
    }
}

// What a tap on each button does, as the player sees and hears it.
TEST(MainMenu, EachButtonDoesItsJob) {
    struct Case {
        const char* button;
        const char* sound;  // played at once, or nullptr
        std::function<void(const e2e::RunResult&)> check;
    };
    const auto openPanel = [](const char* panel) {
        return [panel](const e2e::RunResult& r) {
            const json& d = r.dump(80);
            EXPECT_EQ(e2e::menu::xOf(d, panel), 0) << panel << " at rest";
            EXPECT_TRUE(e2e::game::visibleIn(d, "dimmer"));
            EXPECT_LT(e2e::menu::xOf(d, "mainPage"), -500) << "the main page slid out";
        };
    };
    const Case cases[] = {
        {"btnStartGame", "sounds/btnClicked00.wav",
         [](const e2e::RunResult& r) { EXPECT_EQ(r.dump(80).value("scene", ""), "sceneGame"); }},
        {"btnUpgrade", "sounds/btnClicked00.wav", openPanel("sceneUpgrade")},
        {"btnSettings", "sounds/btnClickedWood00.wav", openPanel("sceneSettings")},
        {"btnHighScore", "sounds/btnClicked00.wav",
         [](const e2e::RunResult& r) {
             EXPECT_EQ(e2e::game::countLines(r, "show_Leaderboard"), 1) << r.out;
         }},
        {"btnFacebookConnect", nullptr,
         [](const e2e::RunResult& r) {
             // With no browser to open the login fails in the frame of the tap and says so.
             const json* toast = e2e::findByName(r.dump(10), "toastText");
             ASSERT_NE(toast, nullptr);
             EXPECT_EQ(toast->value("text", ""), "Login Failed");
             EXPECT_TRUE(e2e::game::visibleIn(r.dump(80), "btnFacebookConnect"));
             EXPECT_FALSE(e2e::game::visibleIn(r.dump(80), "btnFacebookLogout"));
         }},
        {"buttonInvite", nullptr,
         [](const e2e::RunResult& r) {
             // No live login: nothing at all happens.
             EXPECT_TRUE(r.dump(80)["alerts"].empty());
             EXPECT_TRUE(r.dump(80)["overlay"].value("children", json::array()).empty());
             EXPECT_TRUE(e2e::game::visibleIn(r.dump(80), "buttonInvite"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        e2e::Sandbox sandbox;
        // With a Facebook application, whose browser opens nothing.
        json settings = e2e::menu::menuSettings();
        settings["services"]["facebookAppId"] = "123456789012345";
        settings["services"]["facebookGraphBase"] = "http://127.0.0.1:9";
        settings["urlOpener"] = "";
        sandbox.writeSettings(settings);
        auto result =
            sandbox.run({.script = tapMenu(10, c.button), .frames = 80, .dumps = {9, 10, 11, 80}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.dump(9).value("scene", ""), "sceneMenu");
        if (c.sound) {
            EXPECT_TRUE(e2e::menu::playing(result.dump(10), c.sound));
        }
        c.check(result);
    }
}

TEST(MainMenu, RateOpensTheStorePageOnlyForAWebAddress) {
    struct Case {
        const char* storeUrl;  // nullptr: not set
        bool opens;
    };
    const Case cases[] = {{"https://store.example/tumblet", true},
                          {"http://store.example/tumblet", true},
                          {"ftp://store.example/tumblet", false},
                          {"", false},
                          {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storeUrl ? c.storeUrl : "(none)");
        e2e::Sandbox sandbox;
        test_util::UrlOpenerStub stub(sandbox.dir());
        json settings = e2e::menu::menuSettings();
        settings["urlOpener"] = stub.program().string();
        if (c.storeUrl) settings["services"]["storeUrl"] = c.storeUrl;
        sandbox.writeSettings(settings);
        auto result = sandbox.run({.script = tapMenu(10, "btnRate"), .frames = 40, .dumps = {10}});
        ASSERT_EQ(result.status, 0) << result.err;
        // Without a store page to open the button is not there, and the tap reaches nothing.
        EXPECT_EQ(e2e::game::visibleIn(result.dump(10), "btnRate"), c.opens);
        EXPECT_EQ(e2e::menu::playing(result.dump(10), "sounds/btnClickedWood00.wav"), c.opens);
        std::vector<std::string> calls = stub.calls();
        // The program runs on its own: give it time to write its line.
        for (int i = 0; c.opens && calls.empty() && i < 100; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            calls = stub.calls();
        }
        if (c.opens) {
            EXPECT_EQ(calls, std::vector<std::string>{std::string("1:") + c.storeUrl});
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
}

TEST(MainMenu, ASecondShowingBuildsNothingAndChecksNoSecondTime) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.frames = 5, .dumps = {5}, .trace = true});
    ASSERT_EQ(result.status, 0) << result.err;
    // By frame 5 the menu has been shown twice without a tap. A second build left beside the first
    // would give two buttons of this name, so one button together with a count of 2 shows that the
    // first was used again.
    EXPECT_EQ(e2e::game::allNamed(result.dump(5), "btnStartGame").size(), 1u);
    EXPECT_EQ(e2e::game::traceAt(result, 5).value("menuShowCount", 0), 2);
}

// --- Facebook ---------------------------------------------------------------------------------

// On a phone a token that expired less than a day ago still counts as a login (the phone's
// Facebook app renews it); on the desktop nothing renews it, so an expired token is no login: the
// menu offers connect, tries no automatic login and tells of no failure.
TEST(MainMenu, AStoredLoginIsLiveOnTheDesktopUntilItsExpiryAndOnAPhoneADayLonger) {
    struct Case {
        const char* what;
        json record;
        const char* platform;  // nullptr: this desktop
        bool logout;           // shown at frame 3
        const char* toast;
    };
    const Case cases[] = {
        {"expired 23 hours ago", facebookRecord(23), nullptr, false, ""},
        {"expired 25 hours ago", facebookRecord(25), nullptr, false, ""},
        {"expires in an hour", facebookRecord(-1), nullptr, true, ""},
        {"no expiry", facebookRecord(std::nullopt), nullptr, false, ""},
        {"an expiry but no id", facebookRecord(-1, false), nullptr, false, ""},
        // The phone's automatic login keeps only a token that has not expired: it fails at once.
        {"expired 23 hours ago on a phone", facebookRecord(23), "Android", false, "Login Failed"},
        {"expired 25 hours ago on a phone", facebookRecord(25), "Android", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        e2e::Sandbox sandbox;
        json settings = withFacebook();
        if (c.platform) settings["device"]["platform"] = c.platform;
        sandbox.writeSettings(settings);
        ASSERT_TRUE(e2e::game::writeRecord(sandbox, c.record, "b"));
        auto result = sandbox.run({.frames = 3, .dumps = {3}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(e2e::game::visibleIn(result.dump(3), "btnFacebookLogout"), c.logout);
        EXPECT_EQ(e2e::game::visibleIn(result.dump(3), "btnFacebookConnect"), !c.logout);
        const json* toast = e2e::findByName(result.dump(3), "toastText");
        EXPECT_EQ(toast ? toast->value("text", "") : "", c.toast);
    }
}

TEST(MainMenu, TheLogoutAlertAsksFirstCancelKeepsEverythingAndOkEmptiesTheRecords) {
    // Values other than zero, so that a reset cannot be mistaken for records that were kept.
    const json upgrades = {{"bounce", 3}, {"energy", 1}, {"gravity", 0},    {"point", 0},
                           {"power", 0},  {"spore", 2},  {"powerUpLeft", 5}};
    const json best = {{"highScoreX", 4321}, {"highScoreY", 210.5}};
    // Answers count the alert's buttons from 1, in the order "OK", "Cancel" that is checked below.
    for (const int answer : {2, 1}) {  // Cancel, then OK
        SCOPED_TRACE(answer == 2 ? "Cancel" : "OK");
        e2e::Sandbox sandbox;
        sandbox.writeSettings(withFacebook());
        ASSERT_TRUE(e2e::game::writeRecord(sandbox, facebookRecord(-1), "b"));
        ASSERT_TRUE(e2e::game::writeRecord(sandbox, upgrades, "u"));
        ASSERT_TRUE(e2e::game::writeRecord(sandbox, best, "a"));
        // The point comes from the shared map and not from this run, because the whole script must
        // exist before the game starts.
        const e2e::menu::Point logout =
            e2e::menu::centreOf(*e2e::findByName(map().menu, "btnFacebookLogout"));
        auto result = sandbox.run(
            {.script = e2e::menu::tapAt(10, logout) + "20 alert " + std::to_string(answer) + "\n",
             .frames = 30,
             .dumps = {11, 30}});
        ASSERT_EQ(result.status, 0) << result.err;
        const json& alerts = result.dump(11)["alerts"];
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].value("title", ""), "Attention!");
        EXPECT_EQ(alerts[0].value("message", ""),
                  "Do You Want to Logout? (Your local data will be reset, please Upload Data to "
                  "make sure Your Data has been saved)");
        // A list of two plain texts becomes a JSON array, not a key with its value.
        EXPECT_EQ(alerts[0]["buttons"], json({"OK", "Cancel"}));
        EXPECT_TRUE(result.dump(30)["alerts"].empty());
        if (answer == 2) {
            EXPECT_TRUE(e2e::game::visibleIn(result.dump(30), "btnFacebookLogout"));
            EXPECT_EQ(e2e::game::readRecord(sandbox, "u"), upgrades);
            EXPECT_EQ(e2e::game::readRecord(sandbox, "a"), best);
            EXPECT_EQ(e2e::game::readRecord(sandbox, "b").value_or(json()).value("id", ""),
                      "1234567890");
        } else {
            // After OK each record must still be readable and hold an empty object; one that
            // cannot be read gives no value and fails the comparison.
            EXPECT_FALSE(e2e::game::visibleIn(result.dump(30), "btnFacebookLogout"));
            for (const char* record : {"u", "a", "b"})
                EXPECT_EQ(e2e::game::readRecord(sandbox, record), json::object()) << record;
        }
    }
}

}  // namespace
