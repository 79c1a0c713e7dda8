/*
 * Fetches a row's picture into the temporary folder, copies it to the documents folder and swaps
 * it in for the placeholder. getPhotoProfile starts the request and gives the caller the only
 * strong reference to the slot. The request's callback holds a weak one, which finished locks to
 * learn whether the row still wants the picture. requests_ lists the downloads not yet ended, so
 * that the destructor can cancel them.
 */
#include "online/download_helper.h"

#include <cstdio>
#include <iostream>

#include "engine/app.h"
#include "engine/crypto.h"
#include "engine/display.h"

namespace online {

namespace {

namespace fs = std::filesystem;

// Longer names get the hashed form; common file systems stop at 255 bytes for one name.
constexpr size_t kMaxLocalNameBytes = 200;
constexpr const char* kGroupImage = "groupImage";

// unique_ptr skips its deleter on null, so a failed fopen can be wrapped and tested afterwards.
struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileClose>;

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The name may hold a folder of its own, as finished passes one; an absolute name would replace
// the directory.
fs::path under(const fs::path& directory, std::string_view name) {
    return directory / fs::path(std::string(name));
}

}  // namespace

std::optional<std::string> getFileNameForUser(std::string_view url) {
    for (std::string_view extension : {".jpg", ".jpeg", ".bmp", ".png"}) {
        const size_t at = url.rfind(extension);
        if (at == std::string_view::npos) continue;
        const size_t slash = url.rfind('/', at);
        const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        return std::string(url.substr(start, at + extension.size() - start));
    }
    return std::nullopt;
}

std::optional<std::string> urlencode(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text->size() * 3);
    // Unsigned, so that c >> 4 stays within 0 to 15 for bytes above 127: 0xC3 becomes "%C3".
    for (unsigned char c : *text) {
        if (c == '\n') {
            out += "%0D%0A";
        } else if (c == ' ') {
            out += '+';
        } else if (isAsciiAlnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

// Tests by opening for reading, so a file that may not be read counts as absent.
bool fileExists(std::string_view name, const fs::path& directory) {
    return File(std::fopen(under(directory, name).c_str(), "rb")) != nullptr;
}

std::optional<CopyResult> copyFile(std::string_view sourceName, const fs::path& sourceDirectory,
                                   std::string_view targetName, const fs::path& targetDirectory,
                                   bool overwrite) {
    File source(std::fopen(under(sourceDirectory, sourceName).c_str(), "rb"));
    if (!source) return std::nullopt;
    if (!overwrite && fileExists(targetName, targetDirectory)) return CopyResult::kept;
    // "wb" empties an existing target at once, which is why the source and the overwrite check
    // come first.
    File target(std::fopen(under(targetDirectory, targetName).c_str(), "wb"));
    if (!target) {
        std::cout << "writeFileName open error!" << std::endl;
        return CopyResult::failed;
    }
    char buffer[1 << 14];
    while (true) {
        const size_t n = std::fread(buffer, 1, sizeof buffer, source.get());
        if (n > 0 && std::fwrite(buffer, 1, n, target.get()) != n) {
            std::cout << "write error!" << std::endl;
            return CopyResult::failed;
        }
        // A short read means the end or an error, told apart by ferror below. 40000 bytes come as
        // 16384, 16384 and 7232.
        if (n < sizeof buffer) break;
    }
    if (std::ferror(source.get())) {
        std::cout << "read error!" << std::endl;
        return CopyResult::failed;
    }
    // Closed by hand because the last buffered bytes are written here and that can fail; release()
    // keeps File from closing it twice.
    if (std::fclose(target.release()) != 0) {
        std::cout << "write error!" << std::endl;
        return CopyResult::failed;
    }
    return CopyResult::copied;
}

std::string localPictureName(std::string_view url) {
    std::string name;
    bool safe = true;
    for (char c : url) {
        if (c == ':' || c == '/') continue;
        const auto u = static_cast<unsigned char>(c);
        safe = safe && (isAsciiAlnum(u) || c == '.' || c == '_' || c == '-');
        name += c;
    }
    if (safe && !name.empty() && name != "." && name != ".." && name.size() <= kMaxLocalNameBytes)
        return name;
    // The whole address is hashed, not the shortened name, so addresses that differ only in their
    // query get different files.
    return "img-" + engine::crypto::sha256Hex(url).substr(0, 32);
}

DownloadHelper::DownloadHelper(engine::App& app) : app_(app) {}

// The callbacks capture this, so none may outlive the helper.
DownloadHelper::~DownloadHelper() {
    for (engine::HttpRequestId id : requests_) app_.http().cancel(id);
}

DownloadHelper::RowPicture DownloadHelper::getPhotoProfile(const std::string& url,
                                                           engine::Group* row) {
    RowPicture handle(row ? std::make_shared<RowPicture::Slot>(RowPicture::Slot{row}) : nullptr);
    if (!engine::UrlOpener::isWebAddress(url)) return handle;
    const std::string name = localPictureName(url);
    engine::Files::ensureDir(app_.files().temporaryDir());

    engine::HttpRequest request;
    request.url = url;
    request.timeoutMs = kTimeoutMs;
    request.maxBytes = kMaxPictureBytes;
    // A unique temporary file renamed into place: two downloads of one picture never mix.
    request.downloadPath = (app_.files().temporaryDir() / name).string();
    // The callback needs an id that request() returns only after the callback is built, hence the
    // shared holder. It must not run inside request(), where the holder is still 0.
    auto id = std::make_shared<engine::HttpRequestId>(0);
    std::weak_ptr<RowPicture::Slot> slot = handle.slot_;
    *id = app_.http().request(std::move(request),
                              [this, id, name, slot](const engine::HttpResponse& answer) {
                                  std::erase(requests_, *id);
                                  finished(name, slot, answer);
                              });
    requests_.push_back(*id);
    return handle;
}

void DownloadHelper::finished(const std::string& name, const std::weak_ptr<RowPicture::Slot>& slot,
                              const engine::HttpResponse& answer) {
    if (!answer.ok || answer.status < 200 || answer.status >= 300) return;
    const fs::path& temporary = app_.files().temporaryDir();
    engine::Files::ensureDir(app_.files().documentsDir() / kPictureFolder);
    // The result is not needed: the row shows the temporary file, whether or not the copy
    // succeeded.
    copyFile(name, temporary, std::string(kPictureFolder) + "/" + name, app_.files().documentsDir(),
             true);
    auto wanted = slot.lock();
    if (wanted && wanted->row && !wanted->row->isRemoved())
        showPicture(*wanted->row, temporary / name);
}

void DownloadHelper::showPicture(engine::Group& row, const fs::path& file) {
    auto sheet = engine::ImageSheet::load(file.string(), file.filename().string(), {});
    if (!sheet) return;  // not a picture: the placeholder stays
    // Without an old group the picture goes to 0, 0 behind the last child's index.
    float x = 0, y = 0;
    int index = row.numChildren();
    for (int i = 0; i < row.numChildren(); ++i) {
        engine::DisplayObject* old = row.child(i);
        if (old->name() != kGroupImage) continue;
        x = old->x();
        y = old->y();
        // Taken before the removal, so the new group lands in the same place among the children.
        index = i;
        old->removeSelf();
        break;
    }
    engine::Group* group = row.newGroup();
    row.insert(index, group);
    group->setName(kGroupImage);
    group->setPosition(x, y);
    auto* picture = group->add<engine::Image>(sheet, 1, kPictureSize, kPictureSize);
    picture->setAlpha(0);
    app_.transitionTo(*picture, {.alpha = 1.0f});
}

}  // namespace online
