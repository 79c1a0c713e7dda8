// The game's assets module: loads sheet and font descriptors once, keeps them and the image
// sheets they share, and makes pictures, sprites and bitmap texts from them. One instance, owned
// by the game.
#pragma once

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/timers.h"

#include "assets/bitmap_text.h"
#include "assets/catalogue.h"
#include "assets/font_descriptor.h"
#include "assets/sheet_descriptor.h"

namespace engine {
class App;
class Files;
class ImageSheet;
class Worker;
}  // namespace engine

namespace assets {

class Assets {
  public:
    explicit Assets(const engine::Files& files);  // reads files under its resource folder
    explicit Assets(engine::App& app);

    // A sheet by name ("leafpoint", "menuImage", "dimmer"): catalogue sheets from their folder,
    // others from "img". nullptr, reported once, when missing or wrong.
    const SheetDescriptor* sheet(std::string_view name);
    // A font by name ("fonts.vanillaNumber"); nullptr, reported once, when missing or wrong.
    std::shared_ptr<const FontDescriptor> font(std::string_view name);

    // Shorthands; each gives nullptr when the sheet, frame or font is not there.
    engine::Image* image(engine::Group& parent, std::string_view sheet, std::string_view frame);
    engine::Image* imageRect(engine::Group& parent, std::string_view sheet, std::string_view frame,
                             float width, float height);
    engine::Sprite* sprite(engine::Group& parent, std::string_view sheet);  // the sheet's create()
    BitmapText* text(engine::Group& parent, std::string_view font, std::string_view text);

    // The rock: one sprite over its five sheets with its six sequences, "normal" selected.
    engine::Sprite* rock(engine::Group& parent);

    // Loads the named sheets and fonts (names starting "fonts." are fonts) with their images;
    // false when any could not be loaded (each reported on stderr).
    bool preload(std::span<const std::string_view> names);
    // Checks the named sheets without decoding their pictures: the descriptors and each image's
    // header, whose size must be the declared one. Fonts, which are small, are loaded whole (their
    // glyphs checked against the decoded picture). False when any is missing or broken.
    bool check(std::span<const std::string_view> names);
    // Decodes the named sheets' pictures and loads the named fonts on the worker, for later use;
    // whoever uses one first waits for it (check() too, for a font). A PNG comes in bands, each
    // put into its texture in the frame after it is decoded (with an App). A picture that turns
    // out broken calls the failure handler at that moment; a broken font is told as check() would.
    void prefetch(engine::Worker& worker, std::span<const std::string_view> names);
    // Lets go of the named sheet's decoded picture once nothing shows it any more; the next use
    // decodes it anew.
    void release(std::string_view sheet);
    void onLateFailure(std::function<void()> handler) { lateFailure_ = std::move(handler); }

  private:
    // Whether every named font loads and every named sheet passes `ready`.
    template <class SheetReady>
    bool everyOne(std::span<const std::string_view> names, SheetReady ready);

    void pump();

    const engine::Files& files_;
    engine::App* app_ = nullptr;  // whose renderer the streamed pictures go to
    std::vector<std::weak_ptr<engine::ImageSheet>> streams_;
    engine::Subscription pump_;
    std::function<void()> lateFailure_;
    std::map<std::string, std::unique_ptr<SheetDescriptor>, std::less<>> sheets_;
    std::map<std::string, std::shared_future<std::shared_ptr<const FontDescriptor>>, std::less<>>
        fonts_;
};

}  // namespace assets
