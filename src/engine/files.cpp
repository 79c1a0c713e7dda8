#include "engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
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

bool isDir(const fs::path& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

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

std::optional<std::string> Files::read(const fs::path& path, size_t limit) {
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) return std::nullopt;
    struct stat info {};
    if (::fstat(::fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode)) return std::nullopt;
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > limit) return std::nullopt;

    // The size may change under us (or be unknown for a pipe): read up to one byte past the limit.
    std::string content;
    content.resize(S_ISREG(info.st_mode) ? static_cast<size_t>(info.st_size) : 0);
    size_t have = 0;
    for (;;) {
        if (have == content.size()) {
            if (have > limit) return std::nullopt;
            content.resize(std::min(limit + 1, std::max<size_t>(have * 2, 4096)));
        }
        size_t n = std::fread(content.data() + have, 1, content.size() - have, file.get());
        have += n;
        if (have > limit) return std::nullopt;
        if (n == 0) break;
    }
    if (std::ferror(file.get())) return std::nullopt;
    content.resize(have);
    return content;
}

bool Files::writeAtomic(const fs::path& path, std::string_view content) {
    if (path.filename().empty()) return false;
    fs::path dir = path.parent_path();
    // mkstemp gives a unique name in the same folder, so the rename stays on one file system.
    std::string name(".");
    name.append(path.filename().native()).append(".tmp.XXXXXX");
    std::string pattern = (dir / name).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    ::fchmod(fd, 0644);

    bool ok = writeAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(pattern.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(pattern.c_str());
        return false;
    }
    syncDir(dir);
    return true;
}

bool Files::ensureDir(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    return isDir(path);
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
    const fs::path exe = fs::weakly_canonical(executable, ec);
    if (!exe.empty()) {
        looked.push_back((exe.parent_path() / TUMBLET_INSTALLED_RES_DIR).lexically_normal());
        if (isDir(looked.back())) return looked.back();
    }
    // Only an executable inside the build folder may reach back into the sources.
    const fs::path build = fs::weakly_canonical(TUMBLET_BUILD_DIR, ec);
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

}  // namespace engine
