// A packed sprite sheet as the game knows it: its frames, frame names and sequences, and the
// pictures and sprites made from it.
#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/catalogue.h"
#include "assets/descriptor_loader.h"

namespace engine {
class App;
class Group;
class Image;
class ImageSheet;
class Sprite;
class Worker;
}  // namespace engine

namespace assets {

class SheetDescriptor {
  public:
    // Reads a descriptor and notes its image beside it. `name` is the sheet's name ("leafpoint");
    // `folder` is the descriptor's folder under the resources ("animations"), for the name dumps
    // show. A sheet of the catalogue must match it. Nothing, after a line on stderr, otherwise.
    static std::unique_ptr<SheetDescriptor> load(const std::filesystem::path& descriptor,
                                                 std::string name, std::string_view folder);

    const std::string& name() const { return name_; }
    const std::string& imageName() const { return imageName_; }  // "animations/leafpoint.png"
    const std::filesystem::path& imagePath() const { return imagePath_; }

    const SheetInfo& getSheet() const { return data_.sheet; }
    std::optional<int> getFrameIndex(std::string_view frame) const;
    const std::vector<SequenceInfo>& sequences() const { return data_.sequences; }

    // The image's width and height from its header, without decoding it; nothing (after a line
    // on stderr naming the file) when it is missing or not a picture.
    std::optional<std::pair<int, int>> readImageSize() const;
    // A new engine sheet of the image, decoded anew; nullptr when the image cannot be read or
    // does not match the descriptor.
    std::shared_ptr<engine::ImageSheet> newImageSheet() const;
    // Whether an image of this size is the one the descriptor describes; one line naming the
    // descriptor when not.
    bool fitsImage(int width, int height) const;
    // The check made before the picture is decoded: its header can be read and gives the size
    // the descriptor declares (so every frame lies inside it).
    bool checkImage() const;
    // The engine sheet that every picture of this sheet shares, made on first use (or waited
    // for, when prefetch() started decoding it).
    std::shared_ptr<engine::ImageSheet> imageSheet() const;
    // Decodes the image on the worker for the first imageSheet(), which waits for it there and
    // calls `onFailure` when it could not be decoded. With `streamTo`, a PNG comes in bands into
    // its texture for that app's renderer: the sheet is given, to be brought on by
    // Renderer::advance() each frame; the first imageSheet(), which must come after the app's
    // init(), brings in the rest. Nothing when the sheet is decoded already.
    std::shared_ptr<engine::ImageSheet> prefetch(engine::Worker& worker,
                                                 std::function<void()> onFailure,
                                                 engine::App* streamTo = nullptr) const;
    // Lets go of the decoded picture; pictures still shown keep theirs, the next use decodes anew.
    void release() const;

    // Animation sheets (and the button sheet): a new sprite on a new image sheet with the sheet's
    // one sequence selected, not playing. nullptr for sheets without one. The new image sheet
    // shares the decoded pixels and the texture of imageSheet().
    engine::Sprite* create(engine::Group& parent) const;
    engine::Sprite* create(engine::App& app) const;  // on the stage's root
    bool offersCreate() const;

    // A new picture of the named frame at its shown size, or stretched to the given one (only
    // where the catalogue offers it). nullptr for an unknown frame.
    engine::Image* getImage(engine::Group& parent, std::string_view frame) const;
    engine::Image* getImageRect(engine::Group& parent, std::string_view frame, float width,
                                float height) const;
    bool offersImageRect() const { return !entry_ || entry_->offersImageRect; }

  private:
    SheetDescriptor() = default;
    std::optional<int> frameFor(std::string_view frame) const;  // complains when unknown
    std::string name_, imageName_;
    std::filesystem::path imagePath_, descriptorPath_;
    SheetData data_;
    const SheetEntry* entry_ = nullptr;
    mutable std::shared_ptr<engine::ImageSheet> shared_;
    mutable bool sharedTried_ = false;
    mutable std::shared_future<std::shared_ptr<engine::ImageSheet>> decoding_;
    mutable std::shared_ptr<engine::ImageSheet> streaming_;  // coming in, until first used
    mutable engine::App* streamTo_ = nullptr;
    mutable std::function<void()> onDecodeFailure_;
};

}  // namespace assets
