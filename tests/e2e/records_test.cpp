// The saved records as a hostile file or a damaged disk would hand them to the real executable:
// nothing crashes, nothing blocks, nothing the player earned is destroyed without a trace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "e2e/game_e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace e2e::game;
using e2e::countOf;
using e2e::RunResult;
using e2e::Sandbox;
using nlohmann::json;

// A record file with any plain text, enciphered as the game enciphers its own.
void writePlain(const Sandbox& sandbox, const char* name, const std::string& plain) {
    auto content = storageOf(sandbox).encrypt(plain);
    ASSERT_TRUE(content);
    std::ofstream(sandbox.dataDir() / name, std::ios::binary) << *content;
}

// Far deeper than any stack holds copies of.
std::string deeplyNested() {
    constexpr int kDepth = 300000;
    return "{\"bounce\":1,\"deep\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
}

TEST(HostileRecords, DeeplyNestedJsonIsRefusedWithOneLineNamingTheFile) {
    struct Case {
        const char* file;
        bool record;  // enciphered like a record, or a plain JSON file
    };
    for (const Case& c : {Case{"u", true}, Case{"a", true}, Case{"pref", true}, Case{"b", true},
                          Case{"gameservices.json", false}}) {
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        if (c.record) {
            writePlain(sandbox, c.file, std::string(kDeviceId) + "|" + deeplyNested());
        } else {
            std::ofstream(sandbox.dataDir() / c.file) << deeplyNested();
        }
        // Two runs: "u" and "a" are read and stored again, the best goes to the game services.
        auto result = sandbox.run(autoplay(2, 3));
        EXPECT_EQ(result.status, 0) << c.file << ": " << result.err;
        EXPECT_EQ(runLines(result).size(), 2u) << c.file;
        const std::string line = (sandbox.dataDir() / c.file).string() + " nests deeper than 64";
        EXPECT_EQ(countOf(result.err, line), 1) << c.file << ": " << result.err;
    }

    Sandbox sandbox;
    sandbox.writeSettingsText(deeplyNested());
    auto result = sandbox.run({.frames = 3, .dumps = {2}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "tumblet: settings file " + sandbox.settingsFile().string() +
                              " nests deeper than 64 levels; using the defaults\n");
    EXPECT_EQ(result.dump(2).value("scene", ""), "sceneMenu");
}

TEST(HostileRecords, AnUnreadableRecordIsKeptOnceBeforeARunReplacesIt) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    // Progress of another device (or of this one before its id changed).
    writePlain(sandbox, "u", "other-device|{\"bounce\":5,\"powerUpLeft\":9}");
    const std::string old = e2e::readFile(sandbox.dataDir() / "u").value_or("");

    auto result = sandbox.run(autoplay(2, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path kept = sandbox.dataDir() / "u.unreadable";
    EXPECT_EQ(e2e::readFile(kept), old);
    EXPECT_EQ(countOf(result.err, "record file " + (sandbox.dataDir() / "u").string() +
                                      " belongs to another device or key; it is kept as " +
                                      kept.string()),
              1)
        << result.err;
    EXPECT_EQ(readRecord(sandbox, "u").value_or(json()).value("bounce", -1), 0);

    // A second unreadable file does not replace the kept one.
    writePlain(sandbox, "u", "other-device|{\"bounce\":6}");
    result = sandbox.run(autoplay(1, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(e2e::readFile(kept), old);
}

// What is wrong with a record that cannot be read is said with its path: another device's or
// key's, damaged, or no file to read. The run goes on from the defaults, and keeps the file.
TEST(HostileRecords, ARecordThatCannotBeReadIsToldForWhatItIs) {
    using namespace std::string_literals;
    struct Case {
        const char* name;
        std::function<void(const Sandbox&)> write;
        std::string problem;
    };
    const std::string progress = R"({"bounce":5,"powerUpLeft":9})";
    const Case cases[] = {
        {"another device's",
         [&](const Sandbox& s) { writePlain(s, "u", "other-device|" + progress); },
         "belongs to another device or key"},
        {"another key's",
         [&](const Sandbox& s) {
             shell::Storage other(s.dataDir(), kDeviceId, "anotherKey12", "anotherCloudKey1");
             ASSERT_TRUE(other.saveTable(json::parse(progress), "u"));
         },
         "belongs to another device or key"},
        {"not the game's text", [](const Sandbox& s) { std::ofstream(s.dataDir() / "u") << "{}"; },
         "is damaged"},
        {"cut short",
         [&](const Sandbox& s) {
             writePlain(s, "u", std::string(kDeviceId) + "|" + progress);
             const std::string whole = e2e::readFile(s.dataDir() / "u").value_or("");
             std::ofstream(s.dataDir() / "u", std::ios::trunc) << whole.substr(0, whole.size() - 6);
         },
         "is damaged"},
        {"JSON and a NUL and more",
         [&](const Sandbox& s) {
             writePlain(s, "u", std::string(kDeviceId) + "|" + progress + "\0 garbage {{{"s);
         },
         "is damaged"},
        {"a list, not a record",
         [&](const Sandbox& s) { writePlain(s, "u", std::string(kDeviceId) + "|[1,2]"); },
         "is damaged"},
        {"a link to nothing",
         [](const Sandbox& s) { fs::create_symlink(s.dataDir() / "nowhere", s.dataDir() / "u"); },
         "cannot be read (No such file or directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        sandbox.writeSettings(baseSettings());
        c.write(sandbox);
        auto result = sandbox.run(autoplay(1, 3));
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string path = (sandbox.dataDir() / "u").string();
        EXPECT_NE(result.err.find("tumblet: record file " + path + " " + c.problem),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(readRecord(sandbox, "u").value_or(json()).value("bounce", -1), 0);
    }
}

// The game writes the device id and "|" first; a record that merely holds the id somewhere
// inside belongs to no one and is not taken up.
TEST(HostileRecords, ARecordIsBoundToTheDeviceByItsPrefixOnly) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    writePlain(sandbox, "u",
               "{\"bounce\":3,\"powerUpLeft\":4,\"note\":\"" + std::string(kDeviceId) + "|\"}");
    auto result = sandbox.run(autoplay(1, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    auto stored = readRecord(sandbox, "u");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("bounce", -1), 0);
    EXPECT_EQ(stored->value("powerUpLeft", -1), runLines(result).at(0).powerUps);
    EXPECT_FALSE(stored->contains("note"));
    EXPECT_TRUE(fs::exists(sandbox.dataDir() / "u.unreadable"));
}

// A record holds numbers, texts and true/false: a field of another type counts as missing, and a
// run's store does not write it back. Fields of those types that the game does not know stay.
TEST(HostileRecords, FieldsOfOtherTypesAreDroppedWhenARunStoresTheRecord) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    writePlain(sandbox, "u",
               std::string(kDeviceId) +
                   R"(|{"bounce":2,"power":{"level":3},"energy":null,"spore":[1],"gravity":2,)"
                   R"("powerUpLeft":4,"note":"kept","flag":true})");
    auto result = sandbox.run(autoplay(1, 3));
    ASSERT_EQ(result.status, 0) << result.err;
    auto stored = readRecord(sandbox, "u");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("bounce", -1), 2);
    EXPECT_EQ(stored->value("gravity", -1), 2);
    EXPECT_EQ(stored->value("powerUpLeft", -1), 4 + runLines(result).at(0).powerUps);
    for (const char* missing : {"power", "energy", "spore"}) {
        EXPECT_EQ(stored->value(missing, 0), 0) << missing << " is not a level";
    }
    EXPECT_EQ(stored->value("note", ""), "kept");
    EXPECT_EQ(stored->value("flag", false), true);
    for (const auto& [key, value] : stored->items()) {
        EXPECT_TRUE(value.is_number() || value.is_string() || value.is_boolean()) << key;
    }
}

// Named pipes in place of the files the game reads at start-up or for a run: none of them may
// hold the game before its first frame.
TEST(HostileRecords, PipesInPlaceOfRecordsOrSettingsAreRefusedWithoutBlocking) {
    Sandbox sandbox;
    sandbox.writeSettings(baseSettings());
    for (const char* name : {"u", "a", "pref", "b"}) {
        ASSERT_EQ(::mkfifo((sandbox.dataDir() / name).c_str(), 0600), 0);
    }
    auto result = sandbox.run(gameRun({}, 3));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.trace.size(), 3u);
    for (const char* name : {"u", "a", "pref", "b"}) {
        const std::string line = "record file " + (sandbox.dataDir() / name).string() +
                                 " cannot be read (is not a regular file)";
        EXPECT_EQ(countOf(result.err, line), 1) << name << ": " << result.err;
    }

    fs::remove(sandbox.settingsFile());
    ASSERT_EQ(::mkfifo(sandbox.settingsFile().c_str(), 0600), 0);
    for (const char* name : {"u", "a", "pref", "b"}) fs::remove(sandbox.dataDir() / name);
    result = sandbox.run({.frames = 3, .dumps = {2}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.dump(2).value("scene", ""), "sceneMenu");
    EXPECT_EQ(result.err, "tumblet: settings file " + sandbox.settingsFile().string() +
                              " cannot be read (is not a regular file); using the defaults\n");
}

}  // namespace
