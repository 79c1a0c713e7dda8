/*
 * Finds the game's folders, reads whole files up to a limit, and writes files so that the final
 * name shows the old content or the new, not a half. A write goes through PendingFile: create
 * makes a temporary file beside the target, append fills it, commit renames it, and the destructor
 * removes it if that did not happen. Reasons for failure go to the optional `why`, mostly from
 * errno, which must be read before another call changes it.
 */
#include "engine/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// An environment variable that is set to an absolute path (XDG ignores relative ones).
std::optional<fs::path> absoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    fs::path path(value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// $HOME, else this user's entry in the password database (a service started without HOME).
std::optional<fs::path> homeDir() {
    if (auto home = absoluteEnv("HOME")) return home;
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, and 16384 bytes are tried then. The buffer
    // holds the strings `entry` points to, so it must live until pw_dir is copied into the
    // returned path.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit. Each round doubles the buffer, and growth stops at 1
    // MiB.
    while (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
           buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
    }
    if (!found || !found->pw_dir || found->pw_dir[0] != '/') return std::nullopt;
    return fs::path(found->pw_dir);
}

std::optional<fs::path> xdgDir(const char* variable, const char* fallbackUnderHome) {
    if (auto dir = absoluteEnv(variable)) return *dir / "tumblet";
    if (auto home = homeDir()) return *home / fallbackUnderHome / "tumblet";
    return std::nullopt;
}

bool isDir(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The name of a temporary file of an atomic write beside `target`: ".name.tmp.XXXXXX".
constexpr std::string_view kTemporaryMark = ".tmp.";
constexpr size_t kTemporarySuffix = 6;  // the X of mkstemp

bool isTemporaryName(std::string_view name) {
    // The shortest match has 13 characters: in .a.tmp.abcdef the mark is looked for at 13 - 6 - 5
    // = 2. The length test also keeps that subtraction from wrapping below zero.
    if (!name.starts_with('.') || name.size() <= 1 + kTemporaryMark.size() + kTemporarySuffix)
        return false;
    const size_t mark = name.size() - kTemporarySuffix - kTemporaryMark.size();
    return name.substr(mark, kTemporaryMark.size()) == kTemporaryMark;
}

bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

bool failErrno(std::string* why) {
    return fail(why, std::strerror(errno));
}

bool writeAll(int fd, std::string_view content) {
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0) {
        // write may take only part of the data; the rest goes in the next round. EINTR is a signal
        // that came before any byte was written. On false, errno still holds the cause for
        // failErrno.
        ssize_t n = ::write(fd, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Makes the rename durable; some file systems refuse fsync on a folder, which is harmless.
void syncDir(const fs::path& dir) {
    // A bare file name has an empty parent path, which stands for the current folder.
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Files::Files(fs::path documents, fs::path temporary, fs::path resources)
    : documents_(std::move(documents)),
      temporary_(std::move(temporary)),
      resources_(std::move(resources)) {}

std::optional<std::string> Files::read(const fs::path& path, size_t limit, std::string* why) {
    auto refuse = [why](std::string text) {
        fail(why, std::move(text));
        return std::nullopt;
    };
    // Without O_NONBLOCK, opening a named pipe would wait for a writer for ever.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return refuse(std::strerror(errno));
    FilePtr file(::fdopen(fd, "rb"));
    if (!file) {
        ::close(fd);
        return refuse(std::strerror(errno));
    }
    // The open file is examined rather than its path, so the answers hold for what is read below
    // even if the name passes to another file meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0) return refuse(std::strerror(errno));
    if (S_ISDIR(info.st_mode)) return refuse("is a folder");
    if (!S_ISREG(info.st_mode)) return refuse("is not a regular file");
    if (static_cast<uint64_t>(info.st_size) > limit)
        return refuse("is larger than " + std::to_string(limit) + " bytes");

    // The size may change under us: read up to one byte past the limit.
    std::string content;
    content.resize(static_cast<size_t>(info.st_size));
    size_t have = 0;
    for (;;) {
        // A file of 100 bytes fills its buffer at once, so the buffer grows to 4096 and the next
        // fread returns 0, which ends the loop. A file that reports size 0 but has content, as in
        // /proc, is read the same way.
        if (have == content.size()) {
            if (have > limit) break;
            content.resize(std::min(limit + 1, std::max<size_t>(have * 2, 4096)));
        }
        size_t n = std::fread(content.data() + have, 1, content.size() - have, file.get());
        have += n;
        if (have > limit || n == 0) break;
    }
    if (have > limit) return refuse("is larger than " + std::to_string(limit) + " bytes");
    if (std::ferror(file.get())) return refuse("cannot be read");
    content.resize(have);
    return content;
}

bool Files::refusesTarget(const fs::path& path, std::string* why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return false;
    fail(why, S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file");
    return true;
}

bool Files::writeAtomic(const fs::path& path, std::string_view content, std::string* why) {
    auto file = PendingFile::create(path, why);
    // Each step runs only if the one before succeeded, so `why` keeps the first reason. On failure
    // `file` is destroyed on return and takes the temporary file with it.
    return file && file->append(content, why) && file->commit(why);
}

void Files::removeStaleTemporaries(const fs::path& dir, std::chrono::seconds age) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryName(it->path().filename().native())) continue;
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const auto written = it->last_write_time(entryError);
        // The error is tested first: a failed last_write_time gives the smallest time there is,
        // and the subtraction could overflow.
        if (entryError || now - written < age) continue;
        fs::remove(it->path(), entryError);
    }
}

bool Files::ensureDir(const fs::path& path, std::string* why) {
    std::error_code ec;
    if (isDir(path)) return true;
    if (fs::exists(path, ec)) return fail(why, "is not a folder");
    fs::create_directories(path, ec);
    // The folder itself decides, not the result of the call: another process may have made it in
    // between.
    if (isDir(path)) return true;
    return fail(why, "cannot be made: " + (ec ? ec.message() : std::string("not a folder")));
}

std::optional<fs::path> Files::defaultDocumentsDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share");
}

std::optional<fs::path> Files::defaultTemporaryDir() {
    return xdgDir("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> Files::defaultConfigFile() {
    auto dir = xdgDir("XDG_CONFIG_HOME", ".config");
    if (!dir) return std::nullopt;
    return *dir / "settings.json";
}

std::optional<fs::path> Files::defaultStateDir() {
    return xdgDir("XDG_STATE_HOME", ".local/state");
}

std::optional<fs::path> Files::findResourceDir(const fs::path& executable,
                                               std::vector<fs::path>& looked) {
    looked.clear();
    std::error_code ec;
    const fs::path exe = fs::weakly_canonical(executable, ec);
    if (!exe.empty()) {
        looked.push_back((exe.parent_path() / TUMBLET_INSTALLED_RES_DIR).lexically_normal());
        if (isDir(looked.back())) return looked.back();
    }
    // Only an executable inside the build folder may reach back into the sources.
    const fs::path build = fs::weakly_canonical(TUMBLET_BUILD_DIR, ec);
    // Compares whole path components: for the build folder /a/build, /a/build/bin/game matches and
    // /a/build2/game does not, though its characters begin alike. An empty build path would match
    // every executable, hence the test below.
    const auto [end, rest] = std::mismatch(build.begin(), build.end(), exe.begin(), exe.end());
    if (!exe.empty() && !build.empty() && end == build.end()) {
        looked.push_back(TUMBLET_RES_DIR);
        if (isDir(looked.back())) return looked.back();
    }
    return std::nullopt;
}

fs::path Files::executablePath(const char* argv0) {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && !exe.empty()) return exe;
    if (argv0 && *argv0) return fs::absolute(argv0, ec);
    return {};
}

std::unique_ptr<PendingFile> PendingFile::create(const fs::path& path, std::string* why) {
    if (path.filename().empty()) {
        fail(why, "names no file");
        return nullptr;
    }
    // Renaming over a device node or a pipe would replace it; over a folder it fails anyway.
    if (Files::refusesTarget(path, why)) return nullptr;
    // mkstemp gives a unique name in the same folder, so the rename stays on one file system.
    std::string name(".");
    name.append(path.filename().native())
        .append(kTemporaryMark)
        .append(std::string(kTemporarySuffix, 'X'));
    // For save/best.json this gives save/.best.json.tmp.XXXXXX. mkstemp writes over the X in
    // place, so the string then holds the real name for the later rename or unlink.
    std::string temporary = (path.parent_path() / name).string();
    int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        failErrno(why);
        return nullptr;
    }
    ::fchmod(fd, 0644);
    return std::unique_ptr<PendingFile>(new PendingFile(path, std::move(temporary), fd));
}

PendingFile::PendingFile(fs::path target, std::string temporary, int fd)
    : target_(std::move(target)), temporary_(std::move(temporary)), fd_(fd) {}

PendingFile::~PendingFile() {
    // A closed descriptor with failed_ set means that commit() failed, and only the file is left
    // to remove. An open one was never committed: it is closed and the file removed.
    if (fd_ < 0 && !failed_) return;  // committed
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temporary_.c_str());
}

bool PendingFile::append(std::string_view data, std::string* why) {
    if (failed_ || fd_ < 0) return fail(why, "was given up");
    if (writeAll(fd_, data)) return true;
    // Final, since part of the piece may already be in the file and a later piece would follow a
    // gap.
    failed_ = true;
    return failErrno(why);
}

bool PendingFile::commit(std::string* why) {
    if (failed_ || fd_ < 0) return fail(why, "was given up");
    // The flush comes before the rename: otherwise a power cut could leave the final name on an
    // incomplete file.
    bool ok = ::fsync(fd_) == 0;
    if (!ok) failErrno(why);
    if (::close(fd_) != 0 && ok) ok = failErrno(why);
    // Cleared even if close failed: the number may soon belong to another file, which the
    // destructor must not close.
    fd_ = -1;
    if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) ok = failErrno(why);
    if (!ok) {
        failed_ = true;  // the destructor removes the temporary file
        return false;
    }
    syncDir(target_.parent_path());
    return true;
}

FolderLock::FolderLock(const fs::path& folder) {
    // Not inherited by the programs the game starts (the browser): they may outlive it.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        why_ = std::strerror(errno);
        return;
    }
    // Without LOCK_NB a second game would wait here until the first one lets go.
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        state_ = State::held;
        return;
    }
    // errno gives both the state and the text before close can change it.
    state_ = errno == EWOULDBLOCK ? State::elsewhere : State::failed;
    why_ = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace engine
