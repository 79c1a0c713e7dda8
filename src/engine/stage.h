// The stage: the root of the display tree, the letterbox that maps the 540 x 960 content area
// into the window, and the place where removed objects wait to be freed.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/timers.h"

namespace engine {

class FontCache;

class Stage {
  public:
    static constexpr float kContentWidth = 540;
    static constexpr float kContentHeight = 960;

    explicit Stage(const Clock& clock);
    ~Stage();

    const Clock& clock() const { return clock_; }
    double nowMs() const { return clock_.nowMs(); }

    // Scenes' views live in root(); engine overlays (alerts, service views) in overlay(),
    // drawn above everything and hit first.
    Group& root() { return *root_; }
    Group& overlay() { return *overlay_; }

    // Letterbox: scale = min(w / 540, h / 960); the visible area is the window in content units,
    // centred on the content area.
    void setWindowSize(int pixelWidth, int pixelHeight);
    int windowWidth() const { return windowWidth_; }
    int windowHeight() const { return windowHeight_; }
    float scale() const { return scale_; }
    float contentWidth() const { return kContentWidth; }
    float contentHeight() const { return kContentHeight; }
    float visibleWidth() const { return windowWidth_ / scale_; }
    float visibleHeight() const { return windowHeight_ / scale_; }
    float screenOriginX() const { return (kContentWidth - visibleWidth()) / 2; }
    float screenOriginY() const { return (kContentHeight - visibleHeight()) / 2; }
    // Called at once after every change of the window's size, in the order added: whoever
    // places objects by the visible area's edges places them again.
    Subscription addLayoutListener(std::function<void()> layout);
    // Sizes a picture to cover the whole visible area with its own shape kept (in a parent placed
    // at the content area's origin); the window's edges cut off what overflows. It is centred
    // across, and its bottom edge lies on the visible bottom: a window wider than the picture
    // crops its sky, never the meadow or the hills it stands on.
    void cover(Image& picture) const;
    // Sizes an object to the visible area and centres it there: a cover or a dimmer.
    void fill(DisplayObject& object) const;
    Vec2 windowToContent(float px, float py) const;
    Affine contentToWindow() const;

    // Objects under a content point that have a touch (or tap) listener, topmost first.
    void objectsAt(Vec2 content, bool wantTap, std::vector<DisplayObject*>& out);
    // The same for objects with either listener, in one stacking order.
    void listenersAt(Vec2 content, std::vector<DisplayObject*>& out);

    // Removed objects are kept until collectGarbage(), called once at the end of every frame
    // after the services have dropped their pointers to them.
    void bury(std::unique_ptr<DisplayObject> object);
    bool hasGarbage() const { return !graveyard_.empty(); }
    void collectGarbage();
    // A sweeper runs just before removed objects are freed, so that whoever keeps a pointer to
    // one outside a frame listener (an idle camera, say) can forget it in time.
    Subscription addSweeper(std::function<void()> sweep);

    FontCache& fonts() { return *fonts_; }

  private:
    const Clock& clock_;
    std::unique_ptr<FontCache> fonts_;
    std::unique_ptr<Group> root_;
    std::unique_ptr<Group> overlay_;
    std::vector<std::unique_ptr<DisplayObject>> graveyard_;
    CallbackList<> sweepers_;
    CallbackList<> layoutListeners_;
    int windowWidth_ = 540, windowHeight_ = 960;
    float scale_ = 1;
};

}  // namespace engine
