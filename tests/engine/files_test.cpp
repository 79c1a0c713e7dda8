/*
 * Checks reading, replacing and locating files against the real file system, from byte-exact round
 * trips to failures forced through pipes, devices and a file size limit. The fixture's tests work
 * in a temporary folder, and several end by listing what is left there, so a write that strands
 * its temporary file shows up as an extra name. Tests of the default folders change the process
 * environment through a guard that puts it back at the end of its scope. The last test builds an
 * install tree step by step and asks for the resource folder along the way.
 */
#include "engine/files.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    // Everything in the folder except the names given: leftovers of a write.
    std::vector<std::string> others(std::initializer_list<std::string> known) const {
        // Tests pass the names they made themselves, so an empty result means the write left
        // nothing else behind. The order is whatever the directory iterator yields; sort before
        // comparing several names.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::string name = entry.path().filename().string();
            if (std::find(known.begin(), known.end(), name) == known.end()) names.push_back(name);
        }
        return names;
    }

    // Has to stay declared before dir_, which is initialised from it.
    test_util::TempDir temp_;
    const fs::path& dir_ = temp_.path();
};

TEST_F(FilesTest, WriteThenReadGivesTheSameBytes) {
    fs::path path = dir_ / "u";
    // The explicit length of 15 (4 + NUL + 9 + newline) keeps the zero byte; without it the string
    // would end at "line".
    std::string content("line\0with zero\n", 15);
    ASSERT_TRUE(Files::writeAtomic(path, content));
    EXPECT_EQ(Files::read(path), content);
    // Seven bytes over fifteen: a write that reused the old file without cutting it would leave
    // the old tail.
    ASSERT_TRUE(Files::writeAtomic(path, "shorter"));
    EXPECT_EQ(Files::read(path), "shorter");
    // An existing empty file reads as an empty string, which is distinct from the nullopt of a
    // failed read.
    ASSERT_TRUE(Files::writeAtomic(path, ""));
    EXPECT_EQ(Files::read(path), "");
    EXPECT_TRUE(others({"u"}).empty());
}

TEST_F(FilesTest, ReadGivesNothingForMissingFoldersAndOversizedFiles) {
    EXPECT_EQ(Files::read(dir_ / "missing"), std::nullopt);
    EXPECT_EQ(Files::read(dir_), std::nullopt);
    ASSERT_TRUE(Files::writeAtomic(dir_ / "big", std::string(1000, 'x')));
    // The limit is inclusive: 1000 bytes are refused at 999 and accepted at 1000.
    EXPECT_EQ(Files::read(dir_ / "big", 999), std::nullopt);
    EXPECT_EQ(Files::read(dir_ / "big", 1000)->size(), 1000u);
}

TEST_F(FilesTest, ReadStopsAtTheLimitWhenTheSizeIsUnknown) {
    // A pipe reports no size: the cap has to hold while reading.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string data(5000, 'y');
    ASSERT_EQ(::write(fds[1], data.data(), data.size()), 5000);
    ::close(fds[1]);
    // Files::read takes a path, and /proc/self/fd gives the already open read end one.
    fs::path path = "/proc/self/fd/" + std::to_string(fds[0]);
    EXPECT_EQ(Files::read(path, 4096), std::nullopt);
    ::close(fds[0]);
}

TEST_F(FilesTest, FailedWriteLeavesTheOldFileWholeAndNoTemporary) {
    fs::path path = dir_ / "a";
    ASSERT_TRUE(Files::writeAtomic(path, "old record"));

    // A full disk: the file size limit makes write() fail part-way through.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // The default action of SIGXFSZ ends the process; with it ignored, write() returns an error
    // instead.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit drops. The hard limit stays as it was, so the process may raise the soft
    // one again without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are back, because
    // the limit applies to the whole process, test output written to a file included.
    bool written = Files::writeAtomic(path, std::string(100000, 'n'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_EQ(Files::read(path), "old record");
    EXPECT_TRUE(others({"a"}).empty());
}

TEST_F(FilesTest, WriteFailsWithoutLeftoversWhenTheTargetCannotBeReplaced) {
    fs::create_directory(dir_ / "folder");
    // The file inside shows that the folder was neither emptied nor replaced.
    std::ofstream(dir_ / "folder" / "inside") << "kept";
    EXPECT_FALSE(Files::writeAtomic(dir_ / "folder", "data"));  // a folder in the way
    EXPECT_EQ(Files::read(dir_ / "folder" / "inside"), "kept");
    // Missing parent folders make the write fail; writeAtomic does not create them.
    EXPECT_FALSE(Files::writeAtomic(dir_ / "no" / "such" / "dir" / "f", "data"));
    EXPECT_TRUE(others({"folder"}).empty());
}

TEST_F(FilesTest, OnlyRegularFilesAreReadOrReplaced) {
    // A named pipe with no writer would block an ordinary open for ever.
    const fs::path pipe = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::string why;
    EXPECT_EQ(Files::read(pipe, Files::kDefaultReadLimit, &why), std::nullopt);
    EXPECT_EQ(why, "is not a regular file");
    // /dev/zero never reaches an end, so the refusal has to come from the kind of file and not
    // from its contents.
    EXPECT_EQ(Files::read("/dev/zero", 16, &why), std::nullopt);
    EXPECT_EQ(why, "is not a regular file");

    struct Case {
        fs::path target;
        const char* why;
    };
    fs::create_directory(dir_ / "folder");
    for (const Case& c :
         {Case{pipe, "is not a regular file"}, Case{"/dev/null", "is not a regular file"},
          Case{dir_ / "folder", "is a folder"}}) {
        EXPECT_FALSE(Files::writeAtomic(c.target, "data", &why)) << c.target;
        EXPECT_EQ(why, c.why) << c.target;
    }
    // Replacing by rename would have turned the pipe into a regular file, so its type is checked
    // as well as the return value.
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(others({"pipe", "folder"}).empty());

    // The reason of a failing system call is its own.
    EXPECT_FALSE(Files::writeAtomic(dir_ / "no" / "f", "data", &why));
    EXPECT_EQ(why, "No such file or directory");
}

TEST_F(FilesTest, StaleTemporariesOfInterruptedWritesAreRemoved) {
    // One minute past the age limit of ten given below, so these files count as stale.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(11);
    for (const char* name : {".u.tmp.a1B2c3", ".pref.tmp.XyZ123", ".u.tmp.fresh1", "u", ".u.tmp.",
                             "notes.tmp.abcdef"}) {
        std::ofstream(dir_ / name) << "x";
        // Two of the names are both old and shaped like a temporary: ".u.tmp.a1B2c3" and
        // ".pref.tmp.XyZ123". The others each miss one condition: "fresh1" is too young, ".u.tmp."
        // has nothing after the last dot, "notes.tmp.abcdef" has no leading dot, and "u" is an
        // ordinary file.
        if (std::string(name) != ".u.tmp.fresh1") fs::last_write_time(dir_ / name, old);
    }
    Files::removeStaleTemporaries(dir_, std::chrono::minutes(10));
    std::vector<std::string> left = others({});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".u.tmp.", ".u.tmp.fresh1", "notes.tmp.abcdef", "u"}));
}

TEST_F(FilesTest, EnsureDirMakesParentsAndRefusesAFile) {
    EXPECT_TRUE(Files::ensureDir(dir_ / "a" / "b" / "c"));
    // A folder that already exists counts as success, so callers can repeat the call.
    EXPECT_TRUE(Files::ensureDir(dir_ / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
    ASSERT_TRUE(Files::writeAtomic(dir_ / "file", "x"));
    EXPECT_FALSE(Files::ensureDir(dir_ / "file"));
    // A file in place of a parent fails just as one in place of the folder itself does.
    EXPECT_FALSE(Files::ensureDir(dir_ / "file" / "sub"));
}

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
  public:
    // A null value unsets the variable for the scope. The old value is copied because the pointer
    // from getenv may not survive the setenv that follows.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* name_;
    // Empty when the variable was not set, which the destructor restores by unsetting it; a
    // variable set to "" comes back as "".
    std::optional<std::string> old_;
};

TEST(FilesDefaults, FollowXdgWithHomeFallbacks) {
    ScopedEnv home("HOME", "/home/player");
    {
        ScopedEnv data("XDG_DATA_HOME", "/x/data"), cache("XDG_CACHE_HOME", "/x/cache"),
            config("XDG_CONFIG_HOME", "/x/config"), state("XDG_STATE_HOME", "/x/state");
        EXPECT_EQ(Files::defaultDocumentsDir(), std::filesystem::path("/x/data/tumblet"));
        EXPECT_EQ(Files::defaultStateDir(), std::filesystem::path("/x/state/tumblet"));
        EXPECT_EQ(Files::defaultTemporaryDir(), std::filesystem::path("/x/cache/tumblet"));
        EXPECT_EQ(Files::defaultConfigFile(),
                  std::filesystem::path("/x/config/tumblet/settings.json"));
    }
    // Unset, empty and relative values all fall back to the home folder.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        // The guards are rebuilt on each pass, so every value starts from the original
        // environment.
        ScopedEnv data("XDG_DATA_HOME", value), cache("XDG_CACHE_HOME", value),
            config("XDG_CONFIG_HOME", value), state("XDG_STATE_HOME", value);
        EXPECT_EQ(Files::defaultDocumentsDir(),
                  std::filesystem::path("/home/player/.local/share/tumblet"));
        EXPECT_EQ(Files::defaultStateDir(),
                  std::filesystem::path("/home/player/.local/state/tumblet"));
        EXPECT_EQ(Files::defaultTemporaryDir(),
                  std::filesystem::path("/home/player/.cache/tumblet"));
        EXPECT_EQ(Files::defaultConfigFile(),
                  std::filesystem::path("/home/player/.config/tumblet/settings.json"));
    }
}

// A service started without HOME still finds the player's home in the password database.
TEST(FilesDefaults, WithoutHomeTheUsersEntryIsTheHome) {
    ScopedEnv home("HOME", nullptr), data("XDG_DATA_HOME", nullptr);
    const passwd* entry = ::getpwuid(::getuid());
    // An account without an entry or without an absolute home path gives nothing to compare with.
    if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/') GTEST_SKIP() << "no home of this user";
    EXPECT_EQ(Files::defaultDocumentsDir(),
              std::filesystem::path(entry->pw_dir) / ".local/share/tumblet");
}

TEST(FilesDefaults, ResourcesAreInstalledBesideTheExecutableOrInTheSourcesOfItsBuild) {
    test_util::TempDir temp;
    const fs::path prefix = temp.path() / "prefix";
    // Only bin exists at first; share/tumblet is added later, so the same executable path gives
    // two different answers.
    fs::create_directories(prefix / "bin");
    std::vector<fs::path> looked;

    // Run from the build tree (no data folder installed beside it): the source tree's res/.
    EXPECT_EQ(Files::findResourceDir(fs::path(TUMBLET_BUILD_DIR) / "tumblet", looked),
              fs::path(TUMBLET_RES_DIR));
    // Installed without its data: nothing, and never a look at the sources.
    EXPECT_EQ(Files::findResourceDir(prefix / "bin" / "tumblet", looked), std::nullopt);
    // The list names the one folder tried for this executable, with nothing carried over from the
    // call before.
    EXPECT_EQ(looked, std::vector<fs::path>{prefix / "share" / "tumblet"});
    // Installed with it.
    fs::create_directories(prefix / "share" / "tumblet");
    EXPECT_EQ(Files::findResourceDir(prefix / "bin" / "tumblet", looked),
              prefix / "share" / "tumblet");
    // This test runs from the build tree.
    EXPECT_EQ(Files::findResourceDir(Files::executablePath(nullptr), looked),
              fs::path(TUMBLET_RES_DIR));
}

}  // namespace
}  // namespace engine
