/*
 * Loads sheets and fonts on first use, keeps each result by name and builds display objects from
 * them. The lookups sheet() and font() fill two maps that the other methods draw on, so a name is
 * loaded once and a failed load stays as a null. prefetch() has the worker fill the font map and
 * starts pictures that pump() then feeds to the renderer, frame by frame, until none is streaming.
 * Map entries are not erased, so a descriptor pointer stays good as long as the Assets object.
 */
#include "assets/assets.h"

#include "engine/app.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/renderer.h"
#include "engine/worker.h"

namespace assets {

// Only a reference to the files is kept, so they must outlive this object. app_ stays null.
Assets::Assets(const engine::Files& files) : files_(files) {}

Assets::Assets(engine::App& app) : files_(app.files()), app_(&app) {}

const SheetDescriptor* Assets::sheet(std::string_view name) {
    auto it = sheets_.find(name);
    if (it == sheets_.end()) {
        // A sheet the catalogue does not list is looked for among the pictures.
        SheetEntry unlisted;
        // The entry views the caller's text, which is enough because it is gone when this call
        // ends. "dimmer" gives the path "img/dimmer.json".
        unlisted.name = name;
        unlisted.folder = "img";
        const SheetEntry* listed = findSheet(name);
        const SheetEntry& entry = listed ? *listed : unlisted;
        const std::string folder(entry.folder);
        auto path = files_.resourcePath(entry.descriptorPath());
        // A failure is kept too, so that it is reported once.
        it = sheets_
                 .emplace(std::string(name), SheetDescriptor::load(path, std::string(name), folder))
                 .first;
    }
    return it->second.get();
}

std::shared_ptr<const FontDescriptor> Assets::font(std::string_view name) {
    auto it = fonts_.find(name);
    if (it == fonts_.end()) {
        // A font loaded here goes into an already fulfilled future, so that it can share the map
        // with fonts the worker is still loading.
        std::promise<std::shared_ptr<const FontDescriptor>> loaded;
        loaded.set_value(FontDescriptor::load(files_.resourceDir(), name));
        it = fonts_.emplace(std::string(name), loaded.get_future().share()).first;
    }
    // Waits here if prefetch() posted the font and the worker has not finished it.
    return it->second.get();
}

engine::Image* Assets::image(engine::Group& parent, std::string_view sheetName,
                             std::string_view frame) {
    const SheetDescriptor* s = sheet(sheetName);
    return s ? s->getImage(parent, frame) : nullptr;
}

engine::Image* Assets::imageRect(engine::Group& parent, std::string_view sheetName,
                                 std::string_view frame, float width, float height) {
    const SheetDescriptor* s = sheet(sheetName);
    return s ? s->getImageRect(parent, frame, width, height) : nullptr;
}

engine::Sprite* Assets::sprite(engine::Group& parent, std::string_view sheetName) {
    const SheetDescriptor* s = sheet(sheetName);
    return s ? s->create(parent) : nullptr;
}

BitmapText* Assets::text(engine::Group& parent, std::string_view fontName, std::string_view text) {
    auto f = font(fontName);
    return f ? parent.add<BitmapText>(std::move(f), text) : nullptr;
}

engine::Sprite* Assets::rock(engine::Group& parent) {
    std::vector<engine::SpriteSequence> sequences;
    for (const RockSequence& r : rockSequences()) {
        const SheetDescriptor* s = sheet(r.sheet);
        auto image = s ? s->imageSheet() : nullptr;
        // Returns before anything is added to the parent, so a missing sheet leaves no half-built
        // rock behind.
        if (!image) return nullptr;
        const SequenceInfo& q = r.sequence;
        sequences.push_back({q.name, std::move(image), q.start, q.count, q.timeMs, q.loopCount});
    }
    engine::Sprite* rock = parent.add<engine::Sprite>(std::move(sequences));
    rock->setSequence(kRockStartSequence);
    return rock;
}

template <class SheetReady>
bool Assets::everyOne(std::span<const std::string_view> names, SheetReady ready) {
    bool all = true;  // every one is tried, so that each broken file is named
    for (std::string_view name : names) {
        if (name.starts_with("fonts.")) {
            all &= font(name) != nullptr;
        } else {
            const SheetDescriptor* s = sheet(name);
            // The null test comes first, so `ready` runs only on a sheet that loaded.
            all &= s && ready(*s);
        }
    }
    return all;
}

bool Assets::preload(std::span<const std::string_view> names) {
    return everyOne(names, [](const SheetDescriptor& s) { return s.imageSheet() != nullptr; });
}

bool Assets::check(std::span<const std::string_view> names) {
    return everyOne(names, [](const SheetDescriptor& s) { return s.checkImage(); });
}

void Assets::prefetch(engine::Worker& worker, std::span<const std::string_view> names) {
    for (std::string_view name : names) {
        if (name.starts_with("fonts.")) {
            // Skips fonts that are loaded, still loading or known to be broken.
            if (fonts_.contains(name)) continue;
            // The job has copies of all it needs: it may outlive this module.
            fonts_.emplace(std::string(name),
                           worker.post<std::shared_ptr<const FontDescriptor>>(
                               [folder = files_.resourceDir(), name = std::string(name)] {
                                   return FontDescriptor::load(folder, name);
                               }));
        } else if (const SheetDescriptor* s = sheet(name)) {
            // The descriptor itself was loaded by sheet() on the calling thread. The callback
            // reads lateFailure_ when it runs, so a handler set after prefetch() is still called.
            auto streamed = s->prefetch(
                worker,
                [this] {
                    if (lateFailure_) lateFailure_();
                },
                app_);
            if (streamed) streams_.push_back(streamed);
        }
    }
    // One subscription serves all streaming pictures, so it is added only when none is active.
    if (!streams_.empty() && !pump_) pump_ = app_->frameListeners().add([this] { pump(); });
}

// Each frame while pictures stream: the bands decoded since the last frame go into their textures.
// One let go of before it is whole is dropped.
void Assets::pump() {
    // The weak pointers keep no picture alive. Each is advanced before it is asked whether it
    // still streams, so one completed in this frame also leaves the list in this frame.
    std::erase_if(streams_, [this](const std::weak_ptr<engine::ImageSheet>& weak) {
        auto sheet = weak.lock();
        if (sheet) app_->renderer().advance(*sheet);
        return !sheet || !sheet->streaming();
    });
    // Ends the frame callback; a later prefetch() that streams a picture adds it again.
    if (streams_.empty()) pump_.reset();
}

// Uses find() and not sheet(), so releasing a name that was never used loads nothing. The
// descriptor stays in the map.
void Assets::release(std::string_view name) {
    if (auto it = sheets_.find(name); it != sheets_.end() && it->second) it->second->release();
}

}  // namespace assets
