#include "assets/sheet_descriptor.h"

#include <cstdio>

#include "engine/app.h"
#include "engine/display.h"

namespace assets {

std::unique_ptr<SheetDescriptor> SheetDescriptor::load(const std::filesystem::path& descriptor,
                                                       std::string name, std::string_view folder) {
    auto data = loadSheet(descriptor);
    if (!data) return nullptr;
    const SheetSpec* spec = findSheet(name);
    if (spec) {
        if (auto problem = mismatch(*spec, *data)) {
            std::fprintf(stderr, "assets: %s: %s\n", descriptor.string().c_str(), problem->c_str());
            return nullptr;
        }
    }
    std::unique_ptr<SheetDescriptor> sheet(new SheetDescriptor);
    sheet->name_ = std::move(name);
    sheet->imageName_ = folder.empty() ? data->image : std::string(folder) + "/" + data->image;
    sheet->imagePath_ = descriptor.parent_path() / data->image;
    sheet->data_ = std::move(*data);
    sheet->spec_ = spec;
    return sheet;
}

std::optional<int> SheetDescriptor::getFrameIndex(std::string_view frame) const {
    auto it = data_.frameIndex.find(frame);
    if (it == data_.frameIndex.end()) return {};
    return it->second;
}

std::optional<int> SheetDescriptor::frameFor(std::string_view frame) const {
    auto index = getFrameIndex(frame);
    if (!index)
        std::fprintf(stderr, "assets: %s has no frame \"%.*s\"\n", imageName_.c_str(),
                     static_cast<int>(frame.size()), frame.data());
    return index;
}

std::shared_ptr<engine::ImageSheet> SheetDescriptor::newImageSheet() const {
    return engine::ImageSheet::load(imagePath_.string(), imageName_, data_.sheet.frames);
}

std::shared_ptr<engine::ImageSheet> SheetDescriptor::imageSheet() const {
    // Tried once: a missing image is reported once, not for every picture.
    if (!sharedTried_) {
        sharedTried_ = true;
        shared_ = newImageSheet();
    }
    return shared_;
}

bool SheetDescriptor::offersCreate() const {
    return spec_ ? spec_->sequence.has_value() : !data_.sequences.empty();
}

engine::Sprite* SheetDescriptor::create(engine::Group& parent) const {
    if (!offersCreate()) {
        std::fprintf(stderr, "assets: %s has no sequence to make a sprite of\n",
                     imageName_.c_str());
        return nullptr;
    }
    // A new sheet of its own, over the pixels and texture that every picture of this sheet uses.
    auto sheet = engine::ImageSheet::sharing(imageSheet(), imageName_, data_.sheet.frames);
    if (!sheet) return nullptr;
    const SequenceInfo& s = data_.sequences.front();
    std::vector<engine::SpriteSequence> sequences{
        {s.name, std::move(sheet), s.start, s.count, s.timeMs, s.loopCount}};
    // The sprite starts with its one sequence selected and paused; the caller plays it.
    return parent.add<engine::Sprite>(std::move(sequences));
}

engine::Sprite* SheetDescriptor::create(engine::App& app) const {
    return create(app.stage().root());
}

engine::Image* SheetDescriptor::getImage(engine::Group& parent, std::string_view frame) const {
    auto index = frameFor(frame);
    auto sheet = index ? imageSheet() : nullptr;
    if (!sheet) return nullptr;
    return parent.add<engine::Image>(std::move(sheet), *index);
}

engine::Image* SheetDescriptor::getImageRect(engine::Group& parent, std::string_view frame,
                                             float width, float height) const {
    if (!offersImageRect()) {
        std::fprintf(stderr, "assets: %s offers no stretched pictures\n", imageName_.c_str());
        return nullptr;
    }
    auto index = frameFor(frame);
    auto sheet = index ? imageSheet() : nullptr;
    if (!sheet) return nullptr;
    return parent.add<engine::Image>(std::move(sheet), *index, width, height);
}

}  // namespace assets
