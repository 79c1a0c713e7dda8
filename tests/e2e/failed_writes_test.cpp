// Stores and outputs that cannot be written, through the real executable: a folder in the way, a
// data folder that is a file, a full disk (a preloaded shim fails the writes), targets that are
// not files. The player and the maintainer always learn of it, and nothing earned is lost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/game_e2e.h"
#include "e2e/menu_e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::game;
using e2e::countOf;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

// The environment that makes the disk full for the files whose path holds `part`: for the first
// `times` writes, or for all of them when `times` is 0. Empty when the shim was not built.
std::vector<std::string> fullDiskFor(const std::string& part, int times = 0) {
    const fs::path shim = TUMBLET_FULL_DISK_SHIM;
    if (!fs::exists(shim)) return {};
    std::vector<std::string> env = {"LD_PRELOAD=" + shim.string(), "TUMBLET_FULL_DISK=" + part};
    if (times > 0) env.push_back("TUMBLET_FULL_DISK_TIMES=" + std::to_string(times));
    return env;
}

#define REQUIRE_FULL_DISK(env) \
    if ((env).empty()) GTEST_SKIP() << "no full-disk shim on this machine"

TEST(FailedStores, AFolderInPlaceOfARecordIsReportedOnceAndTheGameGoesOn) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    fs::create_directories(sandbox.dataDir() / "a" / "inside");
    auto result = sandbox.run(autoplay(3, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(runLines(result).size(), 3u);
    EXPECT_EQ(countOf(result.err, "tumblet: could not save record \"a\": is a folder\n"), 1)
        << result.err;
    EXPECT_TRUE(fs::is_directory(sandbox.dataDir() / "a" / "inside"));
    EXPECT_TRUE(readRecord(sandbox, "u"));  // the other record is stored as ever
}

// The first stores of "a" fail on a full disk; the runs after them keep the best in the
// process, so the first store that succeeds writes the best of every run.
TEST(FailedStores, AFullDiskLosesNoBestOnceAStoreSucceeds) {
    const auto env = fullDiskFor("/.a.tmp.", 4);
    REQUIRE_FULL_DISK(env);
    // A seed whose last run is not its best, so that a lost best would show.
    for (uint64_t seed = 3; seed < 10; ++seed) {
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        RunOptions options = autoplay(5, seed);
        options.env = env;
        auto result = sandbox.run(options);
        ASSERT_EQ(result.status, 0) << result.err;
        const auto runs = runLines(result);
        ASSERT_EQ(runs.size(), 5u);
        int64_t best = 0;
        for (const RunLine& run : runs) best = std::max(best, run.score);
        if (runs.back().score == best) continue;

        auto stored = readRecord(sandbox, "a");
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->value("highScoreX", int64_t{-1}), best);
        EXPECT_EQ(countOf(result.err,
                          "tumblet: could not save record \"a\": No space left on "
                          "device\n"),
                  1)
            << result.err;
        EXPECT_EQ(countOf(result.err, "tumblet: record \"a\" saved\n"), 1) << result.err;
        return;
    }
    FAIL() << "no seed whose last run is not its best";
}

// A purchase on a full disk looks saved unless the player is told: a toast says it, once for the
// record and its reason, beside the line on standard error; the screen goes on as ever.
TEST(FailedStores, APurchaseThatCannotBeStoredIsToldToThePlayerOnce) {
    const auto env = fullDiskFor("/.u.tmp.");
    REQUIRE_FULL_DISK(env);
    Sandbox sandbox;
    sandbox.writeSettings(e2e::menu::menuSettings());
    ASSERT_TRUE(writeRecord(sandbox, {{"bounce", 0}, {"powerUpLeft", 3}}, "u"));
    using e2e::menu::tapMenu;
    using e2e::menu::tapUpgrade;
    auto result =
        sandbox.run({.script = tapMenu(10, "btnUpgrade") + tapUpgrade(60, "btnBouncePlus") +
                               tapUpgrade(90, "btnBouncePlus"),
                     .frames = 100,
                     .dumps = {59, 62, 100},
                     .env = env});
    ASSERT_EQ(result.status, 0) << result.err;
    auto toasts = [&result](int frame) {
        int shown = 0;
        for (const json* object : e2e::allObjects(result.dump(frame))) {
            shown += object->value("text", "") == "Your progress could not be saved";
        }
        return shown;
    };
    EXPECT_EQ(toasts(59), 0);
    EXPECT_EQ(toasts(62), 1);
    EXPECT_EQ(toasts(100), 1) << "the second purchase fails for the same reason: no new toast";
    EXPECT_EQ(countOf(result.err, "could not save record \"u\": No space left on device\n"), 1)
        << result.err;
    EXPECT_EQ(e2e::menu::textIn(result.dump(100), "sceneUpgrade", "lblBouncePoint"), "2")
        << "the screen goes on";
}

TEST(FailedStores, ADataFolderThatIsNotOneStopsTheStart) {
    Sandbox sandbox;
    const fs::path file = sandbox.dir() / "file";
    std::ofstream(file) << "x";
    struct Case {
        fs::path dataDir;
        std::string line;
    };
    for (const Case& c :
         {Case{file, "tumblet: the data folder " + file.string() + " is not a folder\n"},
          Case{file / "sub", "tumblet: the data folder " + (file / "sub").string() +
                                 " cannot be made: Not a directory\n"}}) {
        auto result =
            sandbox.run({.frames = 3, .dumps = {1}, .extraArgs = {"--data-dir", c.dataDir}});
        EXPECT_EQ(result.status, 2) << c.dataDir;
        EXPECT_EQ(result.err, c.line);
        EXPECT_FALSE(result.dumps.contains(1)) << "no frame is played";
    }
    EXPECT_EQ(e2e::readFile(file), "x");
}

// What a run asked for and did not get is a failed run: a line and a non-zero status, and no
// empty or partial file in place of what was asked, nor a temporary one beside it. The disk is
// full from the start, or fills up in the middle of a line of the trace or the recording.
TEST(FailedOutputs, AFullDiskFailsTheRunThatAskedForTheOutput) {
    struct Case {
        const char* what;
        std::string writes;  // the path part of the file whose writes fail
        RunOptions options;
        fs::path output;          // in the sandbox
        const char* filledAfter;  // bytes written before the disk is full; none: full at once
    };
    const std::string played = "played.txt";
    const std::string script = "1 tap 270 480\n2 tap 100 100\n3 tap 200 200\n4 tap 300 300\n";
    const std::vector<Case> cases = {
        {"screenshot",
         "/.shot2.png.tmp.",
         {.frames = 3, .screenshots = {2}},
         "run1/shot2.png",
         nullptr},
        {"dump", "/.dump2.json.tmp.", {.frames = 3, .dumps = {2}}, "run1/dump2.json", nullptr},
        {"trace", "trace.jsonl", {.frames = 3, .trace = true}, "run1/trace.jsonl", nullptr},
        {"trace torn mid-line",
         "trace.jsonl",
         {.frames = 20, .trace = true},
         "run1/trace.jsonl",
         "100"},
        {"recording", played, {.script = script, .frames = 6}, played, nullptr},
        {"recording torn mid-line", played, {.script = script, .frames = 6}, played, "30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto env = fullDiskFor(c.writes);
        REQUIRE_FULL_DISK(env);
        if (c.filledAfter) env.push_back(std::string("TUMBLET_FULL_DISK_AFTER=") + c.filledAfter);
        Sandbox sandbox;
        RunOptions options = c.options;
        options.env = env;
        if (c.output == played) {
            options.extraArgs = {"--record", (sandbox.dir() / played).string()};
        }
        auto result = sandbox.run(options);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("cannot write"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
        const fs::path output = sandbox.dir() / c.output;
        EXPECT_FALSE(fs::exists(output));
        for (const auto& entry : fs::directory_iterator(output.parent_path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
                << entry.path();
        }
    }
}

// The trace and the recording of a run that ends well are whole, under their names.
TEST(FailedOutputs, TheTraceAndTheRecordingOfARunThatEndsWellAreWhole) {
    Sandbox sandbox;
    const fs::path record = sandbox.dir() / "played.txt";
    auto result = sandbox.run({.script = "1 tap 270 480\n",
                               .frames = 3,
                               .trace = true,
                               .extraArgs = {"--record", record.string()}});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.trace.size(), 3u);
    EXPECT_EQ(e2e::readFile(record), "1 touch began 270 480 0\n1 touch ended 270 480 0\n");
}

// A pipe would block the game (or be replaced by the rename); a folder or a device is no file
// to write either. Each is refused before the first frame, and left as it was.
TEST(FailedOutputs, TargetsThatAreNotFilesAreRefusedBeforeTheFirstFrame) {
    Sandbox sandbox;
    const fs::path pipe = sandbox.dir() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path folder = sandbox.dir() / "folder";
    fs::create_directory(folder);
    const std::vector<std::vector<std::string>> cases = {
        {"--screenshot", "1:" + pipe.string()},
        {"--dump", "1:" + folder.string()},
        {"--trace", pipe.string()},
        {"--record", pipe.string()},
        {"--script", pipe.string()},
        {"--dump", "1:/dev/null"},
    };
    for (const auto& args : cases) {
        auto result = sandbox.run({.frames = 3, .extraArgs = args});
        EXPECT_EQ(result.status, 2) << args[0] << " " << args[1] << ": " << result.err;
        EXPECT_EQ(countOf(result.err, "tumblet: "), 1) << args[0] << ": " << result.err;
        const std::string target = args[1].substr(args[1].find(':') + 1);
        EXPECT_NE(result.err.find(target), std::string::npos) << result.err;
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(FailedStores, TemporaryFilesOfInterruptedStoresAreRemovedAtStart) {
    Sandbox sandbox;
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
    for (const char* name : {".u.tmp.Ab12Cd", ".a.tmp.Ef34Gh", ".u.tmp.Ij56Kl"}) {
        std::ofstream(sandbox.dataDir() / name) << "half a record";
    }
    fs::last_write_time(sandbox.dataDir() / ".u.tmp.Ab12Cd", old);
    fs::last_write_time(sandbox.dataDir() / ".a.tmp.Ef34Gh", old);
    auto result = sandbox.run({.frames = 2});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(sandbox.dataDir() / ".u.tmp.Ab12Cd"));
    EXPECT_FALSE(fs::exists(sandbox.dataDir() / ".a.tmp.Ef34Gh"));
    EXPECT_TRUE(fs::exists(sandbox.dataDir() / ".u.tmp.Ij56Kl"));  // another instance's, live
}

}  // namespace
