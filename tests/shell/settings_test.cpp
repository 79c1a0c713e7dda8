/*
 * Checks how settings travel from JSON text to the values a running game uses. Parsing accepts one
 * JSON object, replaces each unusable key by its default and can collect a warning for it; text
 * that is not an object gives nothing. Loading from a file builds on this, prints problems to the
 * error stream and ends with usable settings in either case. A last step picks the advertising and
 * leaderboard values for the platform the game runs on.
 */
#include "shell/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/temp_dir.h"
#include "shell/context.h"

namespace {

using shell::GameSettings;

// Device fields and the URL opener are optional values, so "not given" stays distinct from any
// text, while the service values are plain texts that start out empty.
TEST(Settings, AnEmptyObjectGivesTheOfflineDefaults) {
    auto settings = shell::parseSettings("{}");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->storageKey, GameSettings::kDefaultStorageKey);
    EXPECT_EQ(settings->cloudKey, GameSettings::kDefaultCloudKey);
    EXPECT_TRUE(settings->services.android.appId.empty());
    EXPECT_TRUE(settings->services.other.appSignature.empty());
    EXPECT_TRUE(settings->services.leaderboardID.empty());
    EXPECT_TRUE(settings->services.facebookAppId.empty());
    EXPECT_FALSE(settings->device.model);
    EXPECT_FALSE(settings->urlOpener);  // the platform's own opener
}

// The keys "unknown" and "colour" have no meaning to the parser and must not disturb the keys
// around them.
TEST(Settings, EveryKeyIsRead) {
    auto settings = shell::parseSettings(R"({
        "storageKey": "abcdefABCDEF", "cloudKey": "0123456789abcdef", "unknown": [1, 2],
        "urlOpener": "/usr/local/bin/open-in-browser",
        "device": {"id": "dev1", "model": "iPad4,1", "platform": "iOS",
                   "environment": "simulator", "pixelWidth": 1536, "pixelHeight": 2048,
                   "colour": "red"},
        "services": {"android": {"adNetworkAppId": "aa", "adNetworkAppSignature": "as"},
                     "other": {"adNetworkAppId": "oa", "adNetworkAppSignature": "os"},
                     "leaderboardID": "CgkI0000000000000A", "achievements": ["a1", "a2"],
                     "facebookAppId": "123456789012345", "cloudHost": "example.test"}})");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->storageKey, "abcdefABCDEF");
    EXPECT_EQ(settings->cloudKey, "0123456789abcdef");
    EXPECT_EQ(settings->urlOpener, "/usr/local/bin/open-in-browser");
    EXPECT_EQ(settings->device.id, "dev1");
    EXPECT_EQ(settings->device.model, "iPad4,1");
    EXPECT_EQ(settings->device.platform, "iOS");
    EXPECT_EQ(settings->device.environment, "simulator");
    EXPECT_EQ(settings->device.pixelWidth, 1536);
    EXPECT_EQ(settings->device.pixelHeight, 2048);
    EXPECT_EQ(settings->services.android.appId, "aa");
    EXPECT_EQ(settings->services.other.appSignature, "os");
    EXPECT_EQ(settings->services.achievements, (std::vector<std::string>{"a1", "a2"}));
    EXPECT_EQ(settings->services.facebookAppId, "123456789012345");
    // Keys of later modules stay reachable.
    EXPECT_EQ(settings->services.text("cloudHost"), "example.test");
    // Asking for a key that was not in the file gives an empty text, not an error.
    EXPECT_EQ(settings->services.text("nothing"), "");
}

// A bad key costs only itself: "Nexus" is kept although two of its neighbours in the device object
// are refused.
TEST(Settings, KeysOfTheWrongTypeKeepTheirDefaultsAndAreNamed) {
    std::vector<std::string> warnings;
    auto settings = shell::parseSettings(
        R"({"storageKey": 5, "cloudKey": "", "device": {"pixelWidth": -3, "model": "Nexus", "id": ""},
            "services": {"achievements": ["a", 2]}})",
        &warnings);
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->storageKey, GameSettings::kDefaultStorageKey);
    EXPECT_EQ(settings->cloudKey, GameSettings::kDefaultCloudKey);  // an empty key is no key
    EXPECT_FALSE(settings->device.id);                              // nor an empty id
    EXPECT_FALSE(settings->device.pixelWidth);
    EXPECT_EQ(settings->device.model, "Nexus");
    // One entry of the wrong type discards the whole list, so the valid "a" is not kept either.
    EXPECT_TRUE(settings->services.achievements.empty());
    // The order of the warnings is fixed and does not follow the text: device.pixelWidth is
    // written before device.id in the JSON but reported after it.
    EXPECT_EQ(warnings, (std::vector<std::string>{"storageKey is not a non-empty text",
                                                  "cloudKey is not a non-empty text",
                                                  "device.id is not a non-empty text",
                                                  "device.pixelWidth is not a whole number from "
                                                  "1 to 65535",
                                                  "services.achievements is not a list of texts"}));
}

// The list mixes broken JSON with valid JSON of another kind, such as 42 or []. The last text
// holds a complete object, yet the trailing x makes the whole text invalid.
TEST(Settings, NotAnObjectGivesNothing) {
    for (const char* text : {"", "{", "[]", "42", "\"x\"", "{\"a\":1}x"}) {
        EXPECT_FALSE(shell::parseSettings(text)) << text;
    }
}

TEST(Settings, AMalformedFileWarnsOnceAndGivesTheDefaults) {
    test_util::TempDir dir;
    const auto path = dir.path() / "settings.json";
    // The text breaks off after a comma. Its storageKey is complete, but nothing is salvaged from
    // a file that does not parse. The unnamed stream closes at the end of this statement, so the
    // content is on disk before it is loaded.
    std::ofstream(path) << R"({"storageKey": "abcdefABCDEF",)";
    testing::internal::CaptureStderr();
    GameSettings settings = shell::loadSettings(path);
    EXPECT_EQ(settings.storageKey, GameSettings::kDefaultStorageKey);
    EXPECT_EQ(
        testing::internal::GetCapturedStderr(),
        "tumblet: settings file " + path.string() + " is not valid JSON; using the defaults\n");

    // Having no settings file is a normal case and prints nothing, in contrast to a file that is
    // present but broken.
    testing::internal::CaptureStderr();
    shell::loadSettings(dir.path() / "absent.json");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Android gets its own pair plus the leaderboard, the achievements and the score steps. Other
// platforms get the "other" pair and leave the remaining three empty.
TEST(ProcessSettings, PerPlatform) {
    auto settings = shell::parseSettings(R"({"services": {
        "android": {"adNetworkAppId": "a24", "adNetworkAppSignature": "a40"},
        "other": {"adNetworkAppId": "o24", "adNetworkAppSignature": "o40"},
        "leaderboardID": "board", "achievements": ["1", "2", "3", "4", "5", "6"]}})");
    ASSERT_TRUE(settings);

    auto android = shell::processSettingsFor("Android", settings->services);
    EXPECT_EQ(android.adNetworkAppId, "a24");
    EXPECT_EQ(android.adNetworkAppSignature, "a40");
    EXPECT_EQ(android.leaderboardID, "board");
    EXPECT_EQ(android.achievements.size(), 6u);
    // The score steps are built in, not read from the settings; there are six, as many as the
    // achievement ids supplied here.
    EXPECT_EQ(android.scoreToAchieve, (std::vector<int>{100, 500, 1000, 5000, 10000, 50000}));
    EXPECT_EQ(android.playCounter, 0);

    // The platform name must match exactly, so "android" in lower case is handled like Linux.
    for (const char* platform : {"Linux", "iOS", "android"}) {
        auto other = shell::processSettingsFor(platform, settings->services);
        EXPECT_EQ(other.adNetworkAppId, "o24") << platform;
        EXPECT_EQ(other.adNetworkAppSignature, "o40") << platform;
        EXPECT_TRUE(other.leaderboardID.empty()) << platform;
        EXPECT_TRUE(other.achievements.empty()) << platform;
        EXPECT_TRUE(other.scoreToAchieve.empty()) << platform;
    }
}

// A pair placed directly under services wins over the per-platform blocks, on Android as well as
// elsewhere.
TEST(ProcessSettings, TheFlatPairIsTheRunningPlatformsOwn) {
    auto settings = shell::parseSettings(R"({"services": {
        "other": {"adNetworkAppId": "o24", "adNetworkAppSignature": "o40"},
        "adNetworkAppId": "flat24", "adNetworkAppSignature": ""}})");
    ASSERT_TRUE(settings);
    for (const char* platform : {"Android", "Linux"}) {
        auto process = shell::processSettingsFor(platform, settings->services);
        EXPECT_EQ(process.adNetworkAppId, "flat24") << platform;
        // The flat values are taken as a pair: its empty signature is used as given and is not
        // filled from the "other" block, which on Linux would have supplied "o40".
        EXPECT_EQ(process.adNetworkAppSignature, "") << platform;
    }
    // The built-in values: ads off everywhere.
    auto offline = shell::processSettingsFor("Android", shell::ServiceSettings{});
    EXPECT_TRUE(offline.adNetworkAppId.empty());
    EXPECT_TRUE(offline.adNetworkAppSignature.empty());
}

}  // namespace
