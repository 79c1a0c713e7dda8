/*
 * Turns a JSON descriptor into a sheet that makes pictures and sprites, decoding its image at most
 * once until it is released. load() fills in the names, paths and frame data, and imageSheet() is
 * the one place where the shared picture is settled. It finishes a stream, waits for a worker's
 * decode or decodes on the spot, depending on what prefetch() left behind. The create and getImage
 * calls all draw on that shared sheet. The cached state is mutable, so const methods change it.
 */
#include "assets/sheet_descriptor.h"

#include <cstdio>

#include "engine/app.h"
#include "engine/display.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/worker.h"

namespace assets {

// The catalogue is searched before `name` is moved from. A name it does not hold is accepted:
// entry_ stays null and no match is asked for.
std::unique_ptr<SheetDescriptor> SheetDescriptor::load(const std::filesystem::path& descriptor,
                                                       std::string name, std::string_view folder) {
    auto data = loadSheet(descriptor);
    if (!data) return nullptr;
    const SheetEntry* entry = findSheet(name);
    if (entry) {
        if (auto problem = mismatch(*entry, *data)) {
            engine::log(engine::LogLevel::error, descriptor.string(), ": ", *problem);
            return nullptr;
        }
    }
    std::unique_ptr<SheetDescriptor> sheet(new SheetDescriptor);
    sheet->name_ = std::move(name);
    // Folder "animations" and image "leafpoint.png" give "animations/leafpoint.png"; an empty
    // folder leaves the image name alone. These lines read data->image, so they must come before
    // data is moved into data_.
    sheet->imageName_ = folder.empty() ? data->image : std::string(folder) + "/" + data->image;
    sheet->imagePath_ = descriptor.parent_path() / data->image;
    sheet->descriptorPath_ = descriptor;
    sheet->data_ = std::move(*data);
    sheet->entry_ = entry;
    return sheet;
}

std::optional<int> SheetDescriptor::getFrameIndex(std::string_view frame) const {
    auto it = data_.frameIndex.find(frame);
    if (it == data_.frameIndex.end()) return {};
    return it->second;
}

// The lookup for the picture makers: unlike getFrameIndex(), an unknown name leaves a warning.
std::optional<int> SheetDescriptor::frameFor(std::string_view frame) const {
    auto index = getFrameIndex(frame);
    if (!index) engine::log(engine::LogLevel::warning, imageName_, " has no frame \"", frame, "\"");
    return index;
}

std::shared_ptr<engine::ImageSheet> SheetDescriptor::newImageSheet() const {
    auto image = engine::ImageSheet::load(imagePath_.string(), imageName_, data_.sheet.frames);
    if (image && !fitsImage(image->imageWidth(), image->imageHeight())) return nullptr;
    return image;
}

// Logs the mismatch itself, so callers only need to act on the result.
bool SheetDescriptor::fitsImage(int width, int height) const {
    auto problem = imageMismatch(data_, width, height);
    if (problem) engine::log(engine::LogLevel::error, descriptorPath_.string(), ": ", *problem);
    return !problem;
}

std::optional<std::pair<int, int>> SheetDescriptor::readImageSize() const {
    auto size = engine::ImageSheet::readSize(imagePath_.string());
    if (!size)
        engine::log(engine::LogLevel::error, imagePath_.string(),
                    ": missing, or not a PNG or JPEG picture");
    return size;
}

bool SheetDescriptor::checkImage() const {
    auto size = readImageSize();
    return size && fitsImage(size->first, size->second);
}

std::shared_ptr<engine::ImageSheet> SheetDescriptor::imageSheet() const {
    // Tried once: a missing image is reported once, not for every picture.
    if (!sharedTried_) {
        // Set before the attempt, so a failure sticks too: later calls return nullptr until
        // release() clears the flag.
        sharedTried_ = true;
        if (streaming_) {
            // The rest of its bands now, as a whole decode would be waited for.
            streamTo_->renderer().advance(*streaming_, true);
            // The size was checked in prefetch(), so only a broken stream is left to rule out. The
            // reset below matters for that case, where nothing was moved out.
            shared_ = streaming_->broken() ? nullptr : std::move(streaming_);
            streaming_.reset();
            if (!shared_ && onDecodeFailure_) onDecodeFailure_();
        } else if (decoding_.valid()) {
            // Blocks until the worker's job is done. The job only loads, so the size is compared
            // here, and emptying the future afterwards lets a later prefetch() start again.
            shared_ = decoding_.get();
            decoding_ = {};
            if (shared_ && !fitsImage(shared_->imageWidth(), shared_->imageHeight()))
                shared_ = nullptr;
            if (!shared_ && onDecodeFailure_) onDecodeFailure_();
        } else {
            shared_ = newImageSheet();
        }
    }
    return shared_;
}

std::shared_ptr<engine::ImageSheet> SheetDescriptor::prefetch(engine::Worker& worker,
                                                              std::function<void()> onFailure,
                                                              engine::App* streamTo) const {
    // One attempt at a time: a sheet already tried, even in vain, or still on its way is not
    // started again before release().
    if (sharedTried_ || decoding_.valid() || streaming_) return nullptr;
    // A PNG of the described size comes in bands, straight into its texture; any other picture is
    // decoded whole on the worker.
    if (streamTo) {
        auto streamed = engine::ImageSheet::streamed(imagePath_.string(), imageName_,
                                                     data_.sheet.frames, worker);
        if (streamed && fitsImage(streamed->imageWidth(), streamed->imageHeight())) {
            // The caller and this descriptor hold the same sheet, so bands the caller has brought
            // in need not be read again by imageSheet().
            streaming_ = streamed;
            streamTo_ = streamTo;
            onDecodeFailure_ = std::move(onFailure);
            return streamed;
        }
    }
    // Kept here and not given to the job: imageSheet() calls it, on the thread that asks for the
    // picture.
    onDecodeFailure_ = std::move(onFailure);
    // The job has copies of all it needs: it may outlive this descriptor.
    decoding_ = worker.post<std::shared_ptr<engine::ImageSheet>>(
        [path = imagePath_.string(), name = imageName_, frames = data_.sheet.frames] {
            return engine::ImageSheet::load(path, name, frames);
        });
    return nullptr;
}

// Also drops a decode or stream not yet used, and clears the tried flag so that a failed image
// gets another chance.
void SheetDescriptor::release() const {
    shared_.reset();
    streaming_.reset();
    sharedTried_ = false;
    decoding_ = {};
}

// For a catalogue sheet the entry alone decides; otherwise one sequence in the descriptor is
// enough. create() then takes the front sequence, so it rests on load() having matched the two.
bool SheetDescriptor::offersCreate() const {
    return entry_ ? entry_->sequence.has_value() : !data_.sequences.empty();
}

engine::Sprite* SheetDescriptor::create(engine::Group& parent) const {
    if (!offersCreate()) {
        engine::log(engine::LogLevel::warning, imageName_, " has no sequence to make a sprite of");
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
    // The name is resolved first, so an unknown frame never sets off a decode or a wait.
    auto index = frameFor(frame);
    auto sheet = index ? imageSheet() : nullptr;
    if (!sheet) return nullptr;
    return parent.add<engine::Image>(std::move(sheet), *index);
}

engine::Image* SheetDescriptor::getImageRect(engine::Group& parent, std::string_view frame,
                                             float width, float height) const {
    if (!offersImageRect()) {
        engine::log(engine::LogLevel::warning, imageName_, " offers no stretched pictures");
        return nullptr;
    }
    auto index = frameFor(frame);
    auto sheet = index ? imageSheet() : nullptr;
    if (!sheet) return nullptr;
    return parent.add<engine::Image>(std::move(sheet), *index, width, height);
}

}  // namespace assets
