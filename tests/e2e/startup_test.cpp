// Start-up through the real executable: the first scene, the exit alert, the channels, the
// letterbox and the picture folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "e2e/e2e_util.h"

namespace {

using nlohmann::json;

// The tests start the game with scripted keys, taps and alert answers, and judge it by its exit
// status, its output, the dumps and traces of chosen frames and the files in its sandbox. The exit
// status is checked before the dumps in the runs that should succeed, since a failed start
// explains a missing dump better than the dump can. Alerts are cut down to title, message and
// buttons and then compared with this one.
const json kExitAlert = {
    {"title", "Tumblet :("}, {"message", "Do you want to exit?"}, {"buttons", {"Yes", "No"}}};

// Other fields of an alert are dropped so that they cannot upset a comparison. A dump without
// alerts gives an empty array, and a missing title or message becomes an empty text.
json alertsOf(const json& dump) {
    json out = json::array();
    for (const json& alert : dump.value("alerts", json::array())) {
        out.push_back({{"title", alert.value("title", "")},
                       {"message", alert.value("message", "")},
                       {"buttons", alert.value("buttons", json::array())}});
    }
    return out;
}

TEST(Startup, EntersTheMenuAndMakesThePictureFolder) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.frames = 3, .dumps = {2}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.dump(2).value("scene", ""), "sceneMenu");
    EXPECT_TRUE(alertsOf(result.dump(2)).empty());
    EXPECT_TRUE(std::filesystem::is_directory(sandbox.dataDir() / "TmpImages"));
}

TEST(Startup, LeavesAnExistingPictureFolderAsItWas) {
    e2e::Sandbox sandbox;
    std::filesystem::create_directories(sandbox.dataDir() / "TmpImages");
    // The stream is a temporary, closed at the end of this statement, so the content is in the
    // file before the game starts.
    std::ofstream(sandbox.dataDir() / "TmpImages" / "me.png") << "picture";
    auto result = sandbox.run({.frames = 2});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(e2e::readFile(sandbox.dataDir() / "TmpImages" / "me.png"), "picture");
}

// The volume keys are the platform's: they leave the channels alone.
TEST(Startup, SetsTheEffectChannelsAndLeavesTheMusicChannels) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.script = "3 key volumeUp down\n4 key volumeUp up\n"
                                         "5 key volumeDown down\n6 key volumeDown up\n",
                               .frames = 8,
                               .dumps = {1, 8}});
    ASSERT_EQ(result.status, 0) << result.err;
    // Frame 1 is before the first volume key and frame 8 after the last, so equal volumes in both
    // show that the keys changed nothing.
    for (int frame : {1, 8}) {
        const json& audio = result.dump(frame).value("audio", json::array());
        ASSERT_EQ(audio.size(), 32u) << "frame " << frame;
        for (const json& channel : audio) {
            const int number = channel.value("channel", 0);
            // Of the 32 channels, 1 to 30 are set to 0.7, and 31 and 32 keep full volume.
            const double expected = number <= 30 ? 0.7 : 1.0;
            EXPECT_NEAR(channel.value("volume", -1.0), expected, 1e-6)
                << "channel " << number << " at frame " << frame;
        }
    }
}

TEST(Startup, BackShowsOneExitAlertOnTheReleaseOnly) {
    // A scripted Escape is the window's Escape: "back".
    for (const std::string key : {"back", "Escape"}) {
        e2e::Sandbox sandbox;
        // The key goes down at 5 and up at 7: the dump at 6 sees it held, the dump at 8 sees it
        // released.
        auto result = sandbox.run({.script = "5 key " + key + " down\n7 key " + key + " up\n",
                                   .frames = 9,
                                   .dumps = {6, 8}});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(alertsOf(result.dump(6)).empty()) << key;
        EXPECT_EQ(alertsOf(result.dump(8)), json::array({kExitAlert})) << key;
    }
}

// Works on its own copy, so the dump stays as it was, and goes down through the children at every
// depth. An object without children ends the recursion.
json withoutAnimationFrames(json object) {
    object.erase("frameIndex");
    if (object.contains("children")) {
        for (json& child : object["children"]) child = withoutAnimationFrames(child);
    }
    return object;
}

TEST(Startup, NoClosesTheAlertAndTheGameGoesOn) {
    e2e::Sandbox sandbox;
    // Answers count from 1 in the order of the buttons, so `alert 2` is "No" and `alert 1` in the
    // next test is "Yes".
    auto result = sandbox.run({.script = "5 key back down\n6 key back up\n8 alert 2\n",
                               .frames = 20,
                               .dumps = {4, 7, 10, 20},
                               .trace = true});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(alertsOf(result.dump(7)).size(), 1u);
    for (int frame : {10, 20}) {
        EXPECT_TRUE(alertsOf(result.dump(frame)).empty()) << "frame " << frame;
        EXPECT_EQ(result.dump(frame).value("scene", ""), "sceneMenu") << "frame " << frame;
    }
    // The display is as it was before the alert; only the animations have gone on.
    EXPECT_EQ(withoutAnimationFrames(result.dump(20).value("root", json())),
              withoutAnimationFrames(result.dump(4).value("root", json())));
    EXPECT_EQ(result.trace.size(), 20u);
}

TEST(Startup, YesEndsTheProcessWithStatusZero) {
    e2e::Sandbox sandbox;
    // The run is allowed 300 frames, far more than it needs, so an end at frame 8 comes from the
    // answer and not from the frame limit. The dump asked for at 100 must therefore be absent.
    auto result = sandbox.run({.script = "5 key back down\n6 key back up\n8 alert 1\n",
                               .frames = 300,
                               .dumps = {100},
                               .trace = true});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_FALSE(result.trace.empty());
    EXPECT_EQ(result.trace.back().value("frame", 0), 8);
    EXPECT_FALSE(result.dumps.contains(100));
}

TEST(Startup, LetterboxesATallWindow) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.frames = 2, .dumps = {1}, .window = "1200x1920"});
    ASSERT_EQ(result.status, 0) << result.err;
    const json& stage = result.dump(1).value("stage", json::object());
    // The scale is the smaller of 1200 / 540 and 1920 / 960, which is 2. The window then shows 600
    // by 960 units, and the 60 extra in width are split into 30 on either side, hence the origin
    // at -30.
    EXPECT_DOUBLE_EQ(stage.value("visibleWidth", 0.0), 600);
    EXPECT_DOUBLE_EQ(stage.value("visibleHeight", 0.0), 960);
    EXPECT_DOUBLE_EQ(stage.value("screenOriginX", 0.0), -30);
    EXPECT_DOUBLE_EQ(stage.value("screenOriginY", 1.0), 0);
}

// A settings file the game cannot use is named with what is wrong with it, and the game starts on
// the defaults. A NUL byte ends no JSON text: what follows it counts.
TEST(Startup, AMalformedSettingsFileWarnsOnceAndStartsOnTheDefaults) {
    using namespace std::string_literals;
    // The `s` suffix keeps the bytes after a NUL, which a plain literal would lose on conversion
    // to a string. Without its NUL, 123 would be valid JSON and fail for not being an object
    // instead.
    const struct {
        std::string text, problem;
    } cases[] = {
        {"{\"storageKey\": ", "is not valid JSON"},
        {"{\"device\":{\"id\":\"x\"}}\0 garbage {{{"s, "is not valid JSON"},
        {"123\0"s, "is not valid JSON"},
        {"[{\"device\":{\"id\":\"x\"}}]", "is not an object"},
        {"\"settings\"", "is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        e2e::Sandbox sandbox;
        sandbox.writeSettingsText(c.text);
        auto result = sandbox.run({.frames = 2, .dumps = {1}});
        ASSERT_EQ(result.status, 0) << result.err;
        // The whole error output is compared, so a second warning or a stray line fails the test
        // as well.
        EXPECT_EQ(result.err, "tumblet: settings file " + sandbox.settingsFile().string() + " " +
                                  c.problem + "; using the defaults\n");
        EXPECT_EQ(result.dump(1).value("scene", ""), "sceneMenu");
    }
}

TEST(Startup, AMissingSettingsFileGivenOnTheCommandLineIsNamed) {
    e2e::Sandbox sandbox;
    std::filesystem::remove(sandbox.settingsFile());
    auto result = sandbox.run({.frames = 2});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(sandbox.settingsFile().string()), std::string::npos) << result.err;
}

// Nothing is printed at start-up when every service is off: no key, no token, no noise.
TEST(Startup, PrintsNothingWhenOffline) {
    e2e::Sandbox sandbox;
    auto result = sandbox.run({.frames = 5});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
}

TEST(Startup, RefusesAStartSceneOrAnAutoplayCountItCannotUse) {
    // The last count is a well-formed number but too large for 32 bits.
    for (const auto& args : std::vector<std::vector<std::string>>{{"--start-scene", "sceneNowhere"},
                                                                  {"--autoplay", "0"},
                                                                  {"--autoplay", "99999999999"}}) {
        e2e::Sandbox sandbox;
        auto result = sandbox.run({.frames = 3, .dumps = {1}, .extraArgs = args});
        EXPECT_EQ(result.status, 2) << args[0] << " " << args[1];
        EXPECT_NE(result.err.find(args[0]), std::string::npos) << result.err;
        // No dump of frame 1 means the refusal came before that frame was finished.
        EXPECT_FALSE(result.dumps.contains(1));
    }
}

}  // namespace

// Pictures and tunes decoded beside the event thread are waited for where they are needed, so a
// worker held back on every job changes nothing in what is shown, frame for frame.
TEST(Startup, TheFramesDoNotDependOnWhenTheWorkerFinishes) {
    // Frames 1 and 3 lead up to the tap, and 4, 30 and 90 come after the change to the game, where
    // new pictures and tunes are needed.
    const std::vector<int> frames = {1, 3, 4, 30, 90};
    auto play = [&frames](const char* lagMs) {
        e2e::Sandbox sandbox;
        auto result = sandbox.run({.script = "3 tap 270 430\n",
                                   .frames = 90,
                                   .dumps = frames,
                                   .screenshots = frames,
                                   .trace = true,
                                   .env = {std::string("TUMBLET_WORKER_LAG_MS=") + lagMs}});
        // The lambda returns a value, so a fatal assertion would not compile here.
        EXPECT_EQ(result.status, 0) << result.err;
        std::map<int, std::string> pictures;
        // The bytes are read while the sandbox still exists; it is gone once the lambda returns.
        for (const auto& [frame, path] : result.shots) pictures[frame] = *e2e::readFile(path);
        return std::tuple{result.dumps, pictures, result.trace};
    };
    const auto [promptDumps, promptPictures, promptTrace] = play("0");
    const auto [lateDumps, latePictures, lateTrace] = play("150");
    ASSERT_EQ(promptPictures.size(), frames.size());
    // Makes sure the tap did start the game; otherwise two runs that both stayed in the menu would
    // agree and prove little.
    EXPECT_EQ(promptDumps.at(4).value("scene", ""), "sceneGame");
    EXPECT_EQ(promptDumps, lateDumps);
    EXPECT_EQ(promptTrace, lateTrace);
    for (int frame : frames) {
        // Compared inside EXPECT_TRUE so that a mismatch does not print the raw picture bytes.
        EXPECT_TRUE(promptPictures.at(frame) == latePictures.at(frame)) << "frame " << frame;
    }
}
