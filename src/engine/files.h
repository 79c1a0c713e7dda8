// The game's folders and whole-file access. Record writes are atomic: a temporary file in the
// same folder, flushed to disk, renamed over the old one.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Files {
  public:
    static constexpr size_t kDefaultReadLimit = 1 << 20;

    Files(std::filesystem::path documents, std::filesystem::path temporary,
          std::filesystem::path resources);

    const std::filesystem::path& documentsDir() const { return documents_; }
    const std::filesystem::path& temporaryDir() const { return temporary_; }
    const std::filesystem::path& resourceDir() const { return resources_; }
    std::filesystem::path documentPath(std::string_view name) const { return documents_ / name; }
    std::filesystem::path resourcePath(std::string_view relative) const {
        return resources_ / relative;
    }

    // Nothing when the file is missing, unreadable, larger than the limit or not a regular file
    // (a pipe or a device is refused without waiting on it); `why`, when given, says which.
    static std::optional<std::string> read(const std::filesystem::path& path,
                                           size_t limit = kDefaultReadLimit,
                                           std::string* why = nullptr);
    // True only when the whole content reached the disk under its final name. A target that
    // exists and is not a regular file (a folder, a pipe, a device) is refused, never replaced.
    // `why`, when given, says what failed ("No space left on device").
    static bool writeAtomic(const std::filesystem::path& path, std::string_view content,
                            std::string* why = nullptr);
    // Whether writing there would replace something that is not a regular file; `why` says what.
    static bool refusesTarget(const std::filesystem::path& path, std::string* why = nullptr);
    // Removes the temporary files that interrupted atomic writes left in the folder, once they
    // are older than `age` (a live write of another instance is younger).
    static void removeStaleTemporaries(const std::filesystem::path& dir, std::chrono::seconds age);
    // True when the folder exists afterwards (made with its parents when missing); `why`, when
    // given, says why not ("is not a folder", "cannot be made: Permission denied").
    static bool ensureDir(const std::filesystem::path& path, std::string* why = nullptr);

    // Where the folders are by default: --data-dir, else $XDG_DATA_HOME/tumblet, else
    // ~/.local/share/tumblet; temporary under $XDG_CACHE_HOME/tumblet or ~/.cache/tumblet;
    // the window's state under $XDG_STATE_HOME/tumblet or ~/.local/state/tumblet. The home
    // folder is $HOME, else the password database's entry of this user. Nothing when neither
    // variable nor home names the folder: never a shared temporary folder in its place.
    static std::optional<std::filesystem::path> defaultDocumentsDir();
    static std::optional<std::filesystem::path> defaultTemporaryDir();
    static std::optional<std::filesystem::path> defaultStateDir();
    // $XDG_CONFIG_HOME/tumblet/settings.json or ~/.config/tumblet/settings.json.
    static std::optional<std::filesystem::path> defaultConfigFile();

    // The resources of an executable: the data folder installed with it (../share/tumblet from
    // its bin/), else, only when it runs from the build tree it was built in, the source tree's
    // res/. An installed executable never looks at the source tree. Nothing when neither is a
    // folder; `looked` then holds where it looked.
    static std::optional<std::filesystem::path> findResourceDir(
        const std::filesystem::path& executable, std::vector<std::filesystem::path>& looked);
    // This process's executable (/proc/self/exe), else argv[0] made absolute.
    static std::filesystem::path executablePath(const char* argv0);

  private:
    std::filesystem::path documents_, temporary_, resources_;
};

// A file written piece by piece that appears under its name only once it is whole: the pieces go
// to a temporary file beside it (".name.tmp.XXXXXX"), and commit() flushes it to disk and renames
// it into place. Dropped without a commit (a write failed, the run failed), the temporary file is
// removed; only a process killed outright leaves it, holding what was written so far.
class PendingFile {
  public:
    // Nothing, with `why`, when the target is not a regular file or the temporary file cannot
    // be made.
    static std::unique_ptr<PendingFile> create(const std::filesystem::path& path,
                                               std::string* why = nullptr);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // False once a write failed; `why` says what failed ("No space left on device").
    bool append(std::string_view data, std::string* why = nullptr);
    // True only when the whole content reached the disk under its final name; the file is done
    // with either way.
    bool commit(std::string* why = nullptr);

  private:
    PendingFile(std::filesystem::path target, std::string temporary, int fd);
    std::filesystem::path target_;
    std::string temporary_;
    int fd_ = -1;
    bool failed_ = false;
};

// An advisory lock on a folder, held for the life of the object and let go by the system when the
// process ends, however it ends (nothing is left behind to clear). It keeps a second game off the
// data folder of a first one: the last writer would otherwise win, and progress would be lost.
class FolderLock {
  public:
    enum class State {
        held,       // this process holds it
        elsewhere,  // another process holds it
        failed,     // the folder cannot be locked (why() says why); nothing is held
    };
    explicit FolderLock(const std::filesystem::path& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }
    const std::string& why() const { return why_; }

  private:
    int fd_ = -1;
    State state_ = State::failed;
    std::string why_;
};

}  // namespace engine
