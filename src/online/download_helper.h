// Profile pictures for the high-score rows: downloaded into the temporary folder, copied into
// "TmpImages" in the documents folder, and faded in over the row's placeholder. Only http and
// https addresses are fetched, and a picture is capped in size.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/http.h"

namespace engine {
class App;
class Group;
}  // namespace engine

namespace online {

// What copyFile gives besides nothing (no source): 1, 2, or false.
enum class CopyResult { failed = 0, kept = 1, copied = 2 };

// The picture's file name in the address: the first of ".jpg", ".jpeg", ".bmp", ".png" found in
// it decides; from just after the "/" before its last occurrence to the end of the extension.
std::optional<std::string> getFileNameForUser(std::string_view url);
// Line feeds as CR LF, every byte but ASCII letters, digits and blanks as %XX, blanks as "+".
std::optional<std::string> urlencode(std::optional<std::string_view> text);
bool fileExists(std::string_view name, const std::filesystem::path& directory);
// Nothing without a source; kept when the target exists and overwriting is not asked for;
// failed after printing why ("writeFileName open error!", "read error!", "write error!").
std::optional<CopyResult> copyFile(std::string_view sourceName,
                                   const std::filesystem::path& sourceDirectory,
                                   std::string_view targetName,
                                   const std::filesystem::path& targetDirectory, bool overwrite);
// The local file name of a picture: the address without ":" and "/", or "img-" and 32 hex digits
// of its SHA-256 when that is empty, "." or "..", longer than 200 bytes, or holds a character
// outside letters, digits, ".", "_" and "-".
std::string localPictureName(std::string_view url);

class DownloadHelper {
  public:
    static constexpr size_t kMaxPictureBytes = 2 << 20;
    static constexpr long kTimeoutMs = 20000;
    static constexpr float kPictureSize = 80;
    static constexpr const char* kPictureFolder = "TmpImages";

    // Keeps a row's picture wanted: when it is dropped, the download still completes into the
    // folders but the row is left alone. Drop it before the row is removed.
    class RowPicture {
      public:
        RowPicture() = default;

      private:
        friend class DownloadHelper;
        struct Slot {
            engine::Group* row = nullptr;
        };
        explicit RowPicture(std::shared_ptr<Slot> slot) : slot_(std::move(slot)) {}
        std::shared_ptr<Slot> slot_;
    };

    explicit DownloadHelper(engine::App& app);
    ~DownloadHelper();
    DownloadHelper(const DownloadHelper&) = delete;
    DownloadHelper& operator=(const DownloadHelper&) = delete;

    // Starts the download and returns at once; the row keeps its placeholder meanwhile and for
    // good when the download fails. With a row, its child group named "groupImage" is replaced,
    // in place, by a group of that name holding the picture at 80 x 80, faded in.
    [[nodiscard]] RowPicture getPhotoProfile(const std::string& url, engine::Group* row);

  private:
    void finished(const std::string& name, const std::weak_ptr<RowPicture::Slot>& slot,
                  const engine::HttpResponse& answer);
    void showPicture(engine::Group& row, const std::filesystem::path& file);

    engine::App& app_;
    std::vector<engine::HttpRequestId> requests_;
};

}  // namespace online
