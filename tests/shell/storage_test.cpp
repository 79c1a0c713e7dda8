/*
 * Checks how records travel to and from enciphered files bound to a device id, and how the
 * preferences build on that. Most tests use one Storage over a fresh folder: they save through it
 * and load again, or plant a file by hand and see what loadTable makes of it. Unusable content
 * loads as nullopt and a failed save returns false. After a failed save the same Storage answers
 * from the copy it remembers, so to learn what is really on disk a test reads the raw file or
 * opens a second Storage.
 */
#include "shell/storage.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "common/temp_dir.h"
#include "engine/crypto.h"
#include "engine/files.h"
#include "shell/settings.h"

namespace {

using shell::Record;
using shell::Storage;
namespace fs = std::filesystem;

constexpr const char* kDevice = "3f2a9c0d81b74e55a0c6d2e9f1b3a7c4";
const std::string kStorageKey = shell::GameSettings::kDefaultStorageKey;
const std::string kCloudKey = shell::GameSettings::kDefaultCloudKey;

class StorageTest : public ::testing::Test {
  protected:
    // Each call gives a Storage with no memory of earlier saves, over the same folder. With
    // kDevice it shows what is truly on disk; with another id it writes files that are foreign to
    // the fixture's storage.
    Storage storageFor(const std::string& device) const {
        return Storage(dir.path(), device, kStorageKey, kCloudKey);
    }
    // Writes a file as saveTable would, from any plain text.
    void writePlain(const std::string& name, const std::string& plain) const {
        // The caller supplies the whole plain text, "<id>|" included, so a test can also leave the
        // prefix out or put it in the wrong place.
        auto cipher = engine::crypto::aes128CbcEncrypt(kStorageKey, plain);
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(cipher);
        writeRaw(name, engine::crypto::base64Encode(*cipher));
    }
    void writeRaw(const std::string& name, const std::string& content) const {
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the caller goes on to load it.
        std::ofstream(dir.path() / name, std::ios::binary) << content;
    }
    std::string readRaw(const std::string& name) const {
        // The angle brackets are outside the Base64 alphabet, so this text can't be confused with
        // a saved record.
        return engine::Files::read(dir.path() / name).value_or("<none>");
    }

    // Must stay declared before storage: members are initialised in this order, and storageFor
    // reads the folder's path.
    test_util::TempDir dir;
    Storage storage = storageFor(kDevice);
};

TEST_F(StorageTest, SaveThenLoadGivesTheSameRecord) {
    // The name carries quotes, a non-ASCII letter and the same "|" that ends the device id, so
    // loading must cut at the prefix and not at a later bar.
    const Record record = {{"bounce", 3},
                           {"energy", 0},
                           {"highScoreY", 412.75},
                           {"sound", false},
                           {"name", "Ann \"Rocky\" O'Neil | é"}};
    ASSERT_TRUE(storage.saveTable(record, "u"));
    EXPECT_EQ(storage.loadTable("u"), record);
    // A second save replaces the first whole.
    ASSERT_TRUE(storage.saveTable(Record{{"bounce", 4}}, "u"));
    // A save that merged would still show energy, highScoreY, sound and name here.
    EXPECT_EQ(storage.loadTable("u"), (Record{{"bounce", 4}}));
}

TEST_F(StorageTest, ANullFieldReadsAsAMissingOne) {
    ASSERT_TRUE(storage.saveTable(Record{{"highScoreX", nullptr}, {"highScoreY", 40.5}}, "a"));
    EXPECT_EQ(storage.loadTable("a"), (Record{{"highScoreY", 40.5}}));
    // So the best-result reader falls back to both defaults.
    EXPECT_EQ(shell::highScoreRecordFor(storage.loadTable("a")), shell::defaultHighScoreRecord());
}

TEST_F(StorageTest, ATextThatIsNotUtf8IsSavedWithReplacementCharacters) {
    // The byte 0xff occurs in no valid UTF-8 text. It comes back as U+FFFD, which is the three
    // bytes ef bf bd.
    ASSERT_TRUE(storage.saveTable(Record{{"name", std::string("Ann\xff")}}, "b"));
    EXPECT_EQ(storage.loadTable("b"), (Record{{"name", "Ann\xef\xbf\xbd"}}));
}

// Undoes the format by hand, step by step: Base64, cipher, "<id>|", JSON. A round trip through
// Storage alone would still pass if saving and loading changed together, and files already written
// would then no longer load.
TEST_F(StorageTest, TheFileIsOneLineOfBase64OverTheDeviceIdAndTheJson) {
    const Record record = {{"highScoreX", 1234}, {"highScoreY", 56.5}};
    ASSERT_TRUE(storage.saveTable(record, "a"));
    const std::string content = readRaw("a");
    // The pattern must match the whole content, so a line break, even at the end, fails.
    EXPECT_TRUE(std::regex_match(content, std::regex("[A-Za-z0-9+/]+={0,2}"))) << content;
    EXPECT_EQ(content.size() % 4, 0u);

    auto cipher = engine::crypto::base64Decode(content);
    ASSERT_TRUE(cipher);
    auto plain = engine::crypto::aes128CbcDecrypt(kStorageKey, *cipher);
    ASSERT_TRUE(plain);
    const std::string prefix = std::string(kDevice) + "|";
    // Stops the test here if the prefix is absent, since the substr below throws when the text is
    // shorter than the prefix.
    ASSERT_TRUE(plain->starts_with(prefix)) << *plain;
    EXPECT_EQ(Record::parse(plain->substr(prefix.size())), record);
    // Nothing of the record shows in the file.
    EXPECT_EQ(content.find("highScore"), std::string::npos);
}

TEST_F(StorageTest, AFileFromAnotherDeviceGivesNothingAndTheNextSaveReplacesIt) {
    // The key is the same, so this file deciphers well; only the id in front tells it from one of
    // our own.
    ASSERT_TRUE(storageFor("a1b2c3d4e5f60718293a4b5c6d7e8f90").saveTable({{"bounce", 5}}, "u"));
    EXPECT_EQ(storage.loadTable("u"), std::nullopt);
    EXPECT_EQ(shell::upgradePointsFor(storage.loadTable("u"), shell::UpgradeReader::testsBounce),
              shell::defaultUpgradePoints());
    ASSERT_TRUE(storage.saveTable({{"bounce", 1}}, "u"));
    EXPECT_EQ(storage.loadTable("u"), (Record{{"bounce", 1}}));
}

TEST_F(StorageTest, AFileUnderAnotherKeyGivesNothing) {
    Storage other(dir.path(), kDevice, "Zz9Yy8Xx7Ww6", kCloudKey);
    ASSERT_TRUE(other.saveTable({{"bounce", 5}}, "u"));
    EXPECT_EQ(storage.loadTable("u"), std::nullopt);
}

TEST_F(StorageTest, EmptyRecordsReadBackWithoutFields) {
    ASSERT_TRUE(storage.saveTable(Record::object(), "b"));
    EXPECT_EQ(storage.loadTable("b"), Record::object());
    // An empty list counts as an empty record, although a list with elements is refused (see "a
    // JSON list" in the next test).
    writePlain("a", std::string(kDevice) + "|[]");
    EXPECT_EQ(storage.loadTable("a"), Record::object());
    // The game then starts from the defaults.
    EXPECT_EQ(shell::highScoreRecordFor(storage.loadTable("a")), shell::defaultHighScoreRecord());
}

TEST_F(StorageTest, DamagedFilesGiveNothing) {
    const std::string id = kDevice;
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    // The cases fail at successive stages of loading. The 19 bytes of "0123456789abcdefXYZ" are no
    // multiple of the 16-byte cipher block, while 32 bytes of noise are, and so get one step
    // further. The named pipe has no writer, so a plain blocking open for reading would hang the
    // test instead of failing it.
    const std::vector<Case> cases = {
        {"missing", [] {}},
        {"empty", [this] { writeRaw("r", ""); }},
        {"not Base64", [this] { writeRaw("r", "this is not base64 at all!"); }},
        {"Base64 that does not decipher",
         [this] { writeRaw("r", engine::crypto::base64Encode("0123456789abcdefXYZ")); }},
        {"a whole block of noise",
         [this] { writeRaw("r", engine::crypto::base64Encode(std::string(32, '\x5a'))); }},
        {"no device id", [this] { writePlain("r", "{\"bounce\":1}"); }},
        {"not JSON", [this, id] { writePlain("r", id + "|{\"bounce\":"); }},
        {"a JSON number", [this, id] { writePlain("r", id + "|42"); }},
        {"a JSON text", [this, id] { writePlain("r", id + "|\"u\""); }},
        {"a JSON list", [this, id] { writePlain("r", id + "|[1,2]"); }},
        {"JSON null", [this, id] { writePlain("r", id + "|null"); }},
        {"a folder", [this] { fs::create_directory(dir.path() / "r"); }},
        {"a named pipe", [this] { ASSERT_EQ(mkfifo((dir.path() / "r").c_str(), 0600), 0); }},
        {"larger than the cap",
         [this] {
             // The pad alone is as long as the limit, so the id, the JSON around it and the third
             // that Base64 adds take the file past it.
             storage.saveTable({{"pad", std::string(engine::Files::kDefaultReadLimit, 'x')}}, "r");
         }},
    };
    for (const Case& c : cases) {
        // An earlier case may have left a folder or a pipe under this name. Writing into a
        // leftover pipe that nobody reads would block.
        fs::remove_all(dir.path() / "r");
        c.write();
        EXPECT_EQ(storage.loadTable("r"), std::nullopt) << c.what;
    }
}

// The game writes "<id>|" first; a device id anywhere else binds nothing and is left alone.
TEST_F(StorageTest, OnlyTheDeviceIdPrefixBindsARecord) {
    const std::string id = kDevice;
    struct Case {
        std::string plain;
        std::optional<Record> expected;
    };
    // Only the first row has the id and its bar at the very start, and there the second "<id>|"
    // inside the name survives. The others put the id later in the text, shift it by one character
    // or lack the bar.
    const std::vector<Case> cases = {
        {id + "|{\"name\":\"" + id + "|Ann\"}", Record{{"name", id + "|Ann"}}},
        {"{\"name\":\"" + id + "|\"}", std::nullopt},
        {"{\"name\":\"" + id + "\"}", std::nullopt},
        {"x" + id + "|{}", std::nullopt},
        {id + "{}", std::nullopt},
    };
    for (const Case& c : cases) {
        writePlain("r", c.plain);
        EXPECT_EQ(storage.loadTable("r"), c.expected) << c.plain;
    }
}

TEST_F(StorageTest, AFailedSaveGivesFalseAndLeavesThePreviousRecordWhole) {
    const Record before = {{"bounce", 2}, {"powerUpLeft", 7}};
    ASSERT_TRUE(storage.saveTable(before, "u"));
    // Kept as raw file text, because loadTable would answer with the remembered record after the
    // failed save and not with what is on disk.
    const std::string beforeFile = readRaw("u");

    // A full disk: no file may grow beyond a few bytes while the big record is written.
    struct sigaction ignore {
    }, old{};
    // Writing past the size limit raises SIGXFSZ, which by default ends the process. When it is
    // ignored, the write returns an error that saveTable can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    tiny.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &tiny);
    // The result is stored and checked later, because the limit also applies to the test's own
    // output if that goes to a file.
    const bool saved_ok = storage.saveTable({{"pad", std::string(4096, 'x')}}, "u");
    // The limit is lifted before the signal handler is put back; in the other order, a write in
    // between could end the process.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(saved_ok);
    EXPECT_EQ(readRaw("u"), beforeFile);
    // No half-written temporary file is left behind.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().filename(), "u");
    }
}

TEST_F(StorageTest, AFailedStoreIsReportedOnceAndItsRecordStaysTheCurrentCopy) {
    fs::create_directory(dir.path() / "u");  // a folder in the way
    const Record earned = {{"bounce", 2}, {"powerUpLeft", 7}};
    std::vector<std::string> told;  // what the player was told, as the toast would
    // The views are copied into strings, as they need not outlive the call. The lambda refers to
    // the local list, so saves that may call it must stay within this test.
    storage.setStoreFailureListener([&told](std::string_view name, std::string_view why) {
        told.push_back(std::string(name) + ": " + std::string(why));
    });
    testing::internal::CaptureStderr();
    EXPECT_FALSE(storage.saveTable(earned, "u"));
    EXPECT_FALSE(storage.saveTable(earned, "u"));  // the same reason: no second line
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "tumblet: could not save record \"u\": is a folder\n");
    EXPECT_EQ(told, std::vector<std::string>{"u: is a folder"});

    // Every later reader gets what the player earned, every later writer starts from it.
    EXPECT_EQ(storage.loadTable("u"), earned);
    // The remembered copy belongs to one record name; other records still load from disk.
    EXPECT_EQ(storage.loadTable("a"), std::nullopt);

    fs::remove(dir.path() / "u");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(storage.saveTable(earned, "u"));
    // A save that works after a reported failure is announced as well, so the log doesn't end on
    // the error.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("record \"u\" saved"), std::string::npos);
    // The new Storage remembers nothing, so the record can only have come from the file.
    EXPECT_EQ(storageFor(kDevice).loadTable("u"), earned);
}

// Replacing a file that can't be read first keeps it as "<name>.unreadable" and says so in one
// line. Only the first such file is kept: after the second round "u.unreadable" still holds the
// foreign record, and the text "damaged" is gone.
TEST_F(StorageTest, AnUnreadableRecordIsKeptOnceBeforeItIsReplaced) {
    ASSERT_TRUE(storageFor("a1b2c3d4e5f60718293a4b5c6d7e8f90").saveTable({{"bounce", 5}}, "u"));
    const std::string foreign = readRaw("u");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(storage.saveTable({{"bounce", 1}}, "u"));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readRaw("u.unreadable"), foreign);
    EXPECT_NE(err.find("record file " + (dir.path() / "u").string() +
                       " belongs to another device or key; it is kept as "),
              std::string::npos)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // A readable record is replaced as before; a later unreadable one leaves the kept file.
    ASSERT_TRUE(storage.saveTable({{"bounce", 2}}, "u"));
    writeRaw("u", "damaged");
    testing::internal::CaptureStderr();
    ASSERT_TRUE(storage.saveTable({{"bounce", 3}}, "u"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(readRaw("u.unreadable"), foreign);
    EXPECT_EQ(storage.loadTable("u"), (Record{{"bounce", 3}}));
}

TEST_F(StorageTest, RecordsHoldOnlyNumbersTextsAndFlags) {
    const std::string id = kDevice;
    // The file is planted by hand, so the list and the object are certain to be in it, and loading
    // has to drop them while keeping the three plain fields.
    writePlain("r", id + R"(|{"n":1,"t":"x","f":false,"list":[1],"object":{"a":{"b":2}}})");
    const Record plain = {{"n", 1}, {"t", "x"}, {"f", false}};
    EXPECT_EQ(storage.loadTable("r"), plain);
    ASSERT_TRUE(
        storage.saveTable(Record{{"n", 1}, {"t", "x"}, {"f", false}, {"list", {1, 2}}}, "r"));
    EXPECT_EQ(storage.loadTable("r"), plain);

    // Nested far beyond what any record holds: refused with one line, never a crash.
    writePlain("r", id + "|{\"deep\":" + std::string(200000, '[') + std::string(200000, ']') + "}");
    testing::internal::CaptureStderr();
    EXPECT_EQ(storage.loadTable("r"), std::nullopt);
    const std::string err = testing::internal::GetCapturedStderr();
    // The message must name both the file and the limit; the planted text goes 200000 lists deep
    // against the 64 allowed.
    EXPECT_NE(err.find((dir.path() / "r").string() + " nests deeper than 64 levels"),
              std::string::npos)
        << err;
}

TEST_F(StorageTest, ASaveThatCannotBeWrittenGivesFalse) {
    // The folder has something in it, so the check below also shows that a failed save doesn't
    // clear away what is in its place.
    fs::create_directories(dir.path() / "u" / "inside");  // a folder in the way
    EXPECT_FALSE(storage.saveTable({{"bounce", 1}}, "u"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "u" / "inside"));

    // The folder for the records doesn't exist here, and the save must answer with false instead
    // of an exception.
    Storage nowhere(dir.path() / "missing", kDevice, kStorageKey, kCloudKey);
    EXPECT_FALSE(nowhere.saveTable({{"bounce", 1}}, "u"));
}

TEST_F(StorageTest, TheTwoCiphersDifferAndGiveNothingForNothing) {
    const std::string text = "{\"state\":\"savedata\",\"deviceID\":\"x\"}";
    auto file = storage.encrypt(text);
    auto cloud = storage.encryptCon(text);
    ASSERT_TRUE(file && cloud);
    EXPECT_NE(*file, *cloud);
    EXPECT_EQ(storage.decrypt(*file), text);
    EXPECT_EQ(storage.decryptCon(*cloud), text);
    // Compared with the text and not with nullopt: deciphering with the wrong key mostly fails on
    // the padding, but may by chance yield some other bytes.
    EXPECT_NE(storage.decrypt(*cloud), std::optional<std::string>(text));
    EXPECT_NE(storage.decryptCon(*file), std::optional<std::string>(text));

    EXPECT_EQ(storage.encrypt(std::nullopt), std::nullopt);
    EXPECT_EQ(storage.decrypt(std::nullopt), std::nullopt);
    EXPECT_EQ(storage.encryptCon(std::nullopt), std::nullopt);
    EXPECT_EQ(storage.decryptCon(std::nullopt), std::nullopt);
    EXPECT_EQ(storage.decrypt("%%%"), std::nullopt);
    // An empty text is a text: it enciphers to one block.
    auto empty = storage.encrypt("");
    ASSERT_TRUE(empty);
    EXPECT_EQ(storage.decrypt(*empty), "");
}

TEST(Cipher, TheDefaultKeysHaveTheirForms) {
    // regex_match takes the key as a whole, so one character more or less, or a sign among them,
    // fails.
    EXPECT_TRUE(std::regex_match(kStorageKey, std::regex("[A-Za-z0-9]{12}")));
    EXPECT_TRUE(std::regex_match(kCloudKey, std::regex("[A-Za-z0-9]{16}")));
}

TEST_F(StorageTest, PreferencesLoadWithTheirDefaultsRule) {
    shell::Preferences preferences(storage);
    struct Case {
        const char* what;
        std::optional<Record> stored;
        Record expected;
    };
    // Both fields must be stored for either to count: a lone "sound" of false still loads as true.
    // The row with both comes last on purpose, as the checks after the loop build on the settings
    // it leaves behind.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, shell::defaultPreferences()},
        {"sound off, no tutorial", Record{{"sound", false}}, shell::defaultPreferences()},
        {"tutorial only", Record{{"tutorial", false}}, shell::defaultPreferences()},
        {"both", Record{{"sound", false}, {"tutorial", false}},
         Record{{"sound", false}, {"tutorial", false}}},
    };
    for (const Case& c : cases) {
        // Without this the file of one case would still be there for the next.
        fs::remove(dir.path() / "pref");
        if (c.stored) {
            ASSERT_TRUE(storage.saveTable(*c.stored, "pref"));
        }
        preferences.loadPref();
        EXPECT_EQ(preferences.settings, c.expected) << c.what;
        // Loading never writes the file.
        EXPECT_EQ(storage.loadTable("pref"), c.stored) << c.what;
    }
    EXPECT_FALSE(preferences.sound());

    preferences.settings["sound"] = true;
    preferences.savePref();
    // The tutorial flag of false comes from the last case loaded above; savePref writes the
    // settings whole, not just the changed field.
    EXPECT_EQ(storage.loadTable("pref"), (Record{{"sound", true}, {"tutorial", false}}));
}

}  // namespace
