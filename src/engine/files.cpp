/*
 * Works out where the game's data, cache, settings, state and resources live, and reads, writes
 * and tidies whole files. Apart from the constructor, the methods defined here use no object
 * state, so they can run before a Files exists, for instance to choose the folders it is given.
 * Reading, writing and making folders report failure through an empty optional or false, with the
 * reason in `why` when the caller passes one. writeAtomic() and removeStaleTemporaries() share one
 * naming pattern, which isTemporaryName() recognises: the two sides must change together, or
 * leftovers are no longer found.
 */
#include "engine/files.h"

#include <fcntl.h>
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

// An unset and an empty HOME count the same: both fall back to the temporary folder, so the result
// is never empty.
fs::path homeDir() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::error_code ec;  // a TMPDIR that is no folder must not end the start
    fs::path temp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temp;
}

fs::path xdgDir(const char* variable, const char* fallbackUnderHome) {
    if (auto dir = absoluteEnv(variable)) return *dir / "tumblet";
    return homeDir() / fallbackUnderHome / "tumblet";
}

// The error_code overload turns a missing or unreadable path into false instead of an exception.
bool isDir(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

// The name of a temporary file of an atomic write beside `target`: ".name.tmp.XXXXXX".
constexpr std::string_view kTemporaryMark = ".tmp.";
constexpr size_t kTemporarySuffix = 6;  // the X of mkstemp

// At least one character must stand between the dot and the mark, hence a minimum of 13. For
// ".a.tmp.XXXXXX" (13 long) the mark is looked for at 13 - 6 - 5 = 2, just after ".a".
bool isTemporaryName(std::string_view name) {
    if (!name.starts_with('.') || name.size() <= 1 + kTemporaryMark.size() + kTemporarySuffix)
        return false;
    const size_t mark = name.size() - kTemporarySuffix - kTemporaryMark.size();
    return name.substr(mark, kTemporaryMark.size()) == kTemporaryMark;
}

// Returns false whatever happens, so a caller can report and leave in one statement; a null `why`
// drops the text.
bool fail(std::string* why, std::string text) {
    if (why) *why = std::move(text);
    return false;
}

// Must run before any other call that could change errno.
bool failErrno(std::string* why) {
    return fail(why, std::strerror(errno));
}

// write() may take only part of the data, so the loop goes on from where it stopped. On failure
// errno is left for the caller to report; empty content succeeds without a write.
bool writeAll(int fd, std::string_view content) {
    const char* data = content.data();
    size_t left = content.size();
    while (left > 0) {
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
    // The descriptor belongs to the stream only once fdopen succeeds; until then it has to be
    // closed by hand.
    if (!file) {
        ::close(fd);
        return refuse(std::strerror(errno));
    }
    struct stat info {};
    // Asking the open descriptor, not the path, means the checks apply to the very file that is
    // read, even if the name is replaced meanwhile.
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
        if (have == content.size()) {
            if (have > limit) break;
            // A 100-byte file fills its buffer at once, which then grows to 4096 so that the next
            // fread can meet the end of the file. The cap of limit + 1 leaves room for the one
            // byte that proves the file too large.
            content.resize(std::min(limit + 1, std::max<size_t>(have * 2, 4096)));
        }
        size_t n = std::fread(content.data() + have, 1, content.size() - have, file.get());
        have += n;
        if (have > limit || n == 0) break;
    }
    if (have > limit) return refuse("is larger than " + std::to_string(limit) + " bytes");
    // fread gives 0 both at the end and on an error; only this tells a complete file from a broken
    // read.
    if (std::ferror(file.get())) return refuse("cannot be read");
    content.resize(have);
    return content;
}

// stat follows links, so a link to a folder is refused too. A failing stat refuses nothing, which
// lets a missing file be created.
bool Files::refusesTarget(const fs::path& path, std::string* why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return false;
    fail(why, S_ISDIR(info.st_mode) ? "is a folder" : "is not a regular file");
    return true;
}

bool Files::writeAtomic(const fs::path& path, std::string_view content, std::string* why) {
    if (path.filename().empty()) return fail(why, "names no file");
    // Renaming over a device node or a pipe would replace it; over a folder it fails anyway.
    if (refusesTarget(path, why)) return false;
    fs::path dir = path.parent_path();
    // mkstemp gives a unique name in the same folder, so the rename stays on one file system.
    std::string name(".");
    name.append(path.filename().native())
        .append(kTemporaryMark)
        .append(std::string(kTemporarySuffix, 'X'));
    std::string pattern = (dir / name).string();
    // mkstemp writes the chosen name back into `pattern`, which the rename and the unlink below
    // rely on. It creates the file for its owner alone, so the mode is widened afterwards.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return failErrno(why);
    ::fchmod(fd, 0644);

    // The content must be on disk before the rename, or a crash could leave the final name on
    // incomplete data.
    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    if (!ok) failErrno(why);
    // close can report a late write error, so it counts as a failure, but an earlier reason is not
    // overwritten.
    if (::close(fd) != 0 && ok) ok = failErrno(why);
    if (ok && ::rename(pattern.c_str(), path.c_str()) != 0) ok = failErrno(why);
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    syncDir(dir);
    return true;
}

void Files::removeStaleTemporaries(const fs::path& dir, std::chrono::seconds age) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    // A folder that cannot be opened, or an error while stepping, ends the loop quietly. Each
    // entry has its own error code, so one that fails is skipped without stopping the rest.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!isTemporaryName(it->path().filename().native())) continue;
        std::error_code entryError;
        if (!it->is_regular_file(entryError)) continue;
        const auto written = it->last_write_time(entryError);
        // A file dated in the future gives a negative age and is kept.
        if (entryError || now - written < age) continue;
        fs::remove(it->path(), entryError);
    }
}

bool Files::ensureDir(const fs::path& path, std::string* why) {
    std::error_code ec;
    if (isDir(path)) return true;
    if (fs::exists(path, ec)) return fail(why, "is not a folder");
    fs::create_directories(path, ec);
    // The folder itself is checked, not the result of create_directories, which is also false when
    // another process made the folder first.
    if (isDir(path)) return true;
    return fail(why, "cannot be made: " + (ec ? ec.message() : std::string("not a folder")));
}

fs::path Files::defaultDocumentsDir() {
    return xdgDir("XDG_DATA_HOME", ".local/share");
}

fs::path Files::defaultTemporaryDir() {
    return xdgDir("XDG_CACHE_HOME", ".cache");
}

fs::path Files::defaultConfigFile() {
    return xdgDir("XDG_CONFIG_HOME", ".config") / "settings.json";
}

fs::path Files::defaultStateDir() {
    return xdgDir("XDG_STATE_HOME", ".local/state");
}

std::optional<fs::path> Files::findResourceDir(const fs::path& executable,
                                               std::vector<fs::path>& looked) {
    looked.clear();
    std::error_code ec;
    // Links are resolved first, so a link to the executable leads to the folders beside the real
    // one. On an error the path is empty and neither place is tried.
    const fs::path exe = fs::weakly_canonical(executable, ec);
    if (!exe.empty()) {
        looked.push_back((exe.parent_path() / TUMBLET_INSTALLED_RES_DIR).lexically_normal());
        if (isDir(looked.back())) return looked.back();
    }
    // Only an executable inside the build folder may reach back into the sources.
    const fs::path build = fs::weakly_canonical(TUMBLET_BUILD_DIR, ec);
    // Compares whole path components: with a build folder /w/build, /w/build/app is inside, but
    // /w/build-old/app is not, though its text starts the same.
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
    // This only prefixes the current folder and does not search PATH.
    if (argv0 && *argv0) return fs::absolute(argv0, ec);
    return {};
}

}  // namespace engine
