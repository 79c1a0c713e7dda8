/*
 * Keeps the two display trees, converts between window pixels and content units, and finds which
 * objects lie under a point. Everything geometric derives from the window size and the scale
 * computed from it, so a resize updates those before the layout listeners run. Hit searches walk
 * the overlay and then the root, carrying a transform down to each object. Removed objects stay in
 * a graveyard until the sweepers have run, so pointers to them can be dropped first.
 */
#include "engine/stage.h"

#include <algorithm>

#include "engine/font_cache.h"

namespace engine {

Stage::Stage(const Clock& clock)
    : clock_(clock),
      fonts_(std::make_unique<FontCache>()),
      root_(std::make_unique<Group>(*this)),
      overlay_(std::make_unique<Group>(*this)) {
    setWindowSize(static_cast<int>(kContentWidth), static_cast<int>(kContentHeight));
}

Stage::~Stage() {
    // The objects go while the listener lists and fonts still exist: left to member order, the
    // lists would die first, and a subscription held by an object would then cancel itself on a
    // dead list.
    graveyard_.clear();
    overlay_.reset();
    root_.reset();
}

void Stage::setWindowSize(int pixelWidth, int pixelHeight) {
    // At least one pixel each way keeps the scale above zero, since the visible size divides by
    // it.
    windowWidth_ = std::max(1, pixelWidth);
    windowHeight_ = std::max(1, pixelHeight);
    scale_ = std::min(windowWidth_ / kContentWidth, windowHeight_ / kContentHeight);
    layoutListeners_.dispatch();
}

Subscription Stage::addLayoutListener(std::function<void()> layout) {
    return layoutListeners_.add(std::move(layout));
}

void Stage::cover(Image& picture) const {
    const SheetFrame& frame = picture.sheet()->frame(picture.frameIndex());
    const float w = static_cast<float>(std::max(frame.shownWidth(), 1));
    const float h = static_cast<float>(std::max(frame.shownHeight(), 1));
    // The larger ratio leaves no gap: a 540 x 960 picture in a 1080 x 960 window gets k = 2,
    // becomes 1080 x 1920 and is centred at y = 0, so its top half is cut off.
    const float k = std::max(visibleWidth() / w, visibleHeight() / h);
    picture.setWidth(w * k);
    picture.setHeight(h * k);
    picture.setPosition(screenOriginX() + visibleWidth() / 2,
                        screenOriginY() + visibleHeight() - h * k / 2);
}

void Stage::fill(DisplayObject& object) const {
    object.setWidth(visibleWidth());
    object.setHeight(visibleHeight());
    object.setPosition(screenOriginX() + visibleWidth() / 2, screenOriginY() + visibleHeight() / 2);
}

Vec2 Stage::windowToContent(float px, float py) const {
    return {px / scale_ + screenOriginX(), py / scale_ + screenOriginY()};
}

Affine Stage::contentToWindow() const {
    return {scale_, 0, 0, scale_, -screenOriginX() * scale_, -screenOriginY() * scale_};
}

namespace {

// Hidden or fully transparent objects, and their subtrees, take no touches unless hit-testable.
bool touchable(const DisplayObject& o) {
    return o.hitTestable() || (o.visible() && o.alpha() > 0);
}

// Topmost first: later children before earlier ones, a group's children before the group.
enum class Wanted { touch, tap, either };

void collect(DisplayObject& object, const Affine& toContent, Vec2 point, Wanted wanted,
             std::vector<DisplayObject*>& out) {
    if (!touchable(object)) return;
    if (auto* group = dynamic_cast<Group*>(&object)) {
        const bool flat = toContent.a * toContent.d - toContent.b * toContent.c == 0;
        // A transform with zero determinant has no inverse. A miss here drops the whole subtree,
        // the group's own listener included.
        if (flat || !group->reaches(toContent.inverse().apply(point))) return;
        Vec2 o = group->childrenOffset();
        Affine base = toContent * Affine{1, 0, 0, 1, o.x, o.y};
        for (int i = group->numChildren() - 1; i >= 0; --i) {
            DisplayObject* child = group->child(i);
            collect(*child, base * child->localTransform(), point, wanted, out);
        }
    }
    const bool listens = wanted == Wanted::tap ? object.hasTapListener()
                         : wanted == Wanted::touch
                             ? object.hasTouchListener()
                             : object.hasTapListener() || object.hasTouchListener();
    if (!listens || toContent.a * toContent.d - toContent.b * toContent.c == 0) return;
    if (object.hitTest(toContent.inverse().apply(point))) out.push_back(&object);
}

}  // namespace

void Stage::objectsAt(Vec2 content, bool wantTap, std::vector<DisplayObject*>& out) {
    const Wanted wanted = wantTap ? Wanted::tap : Wanted::touch;
    out.clear();
    collect(*overlay_, overlay_->localTransform(), content, wanted, out);
    collect(*root_, root_->localTransform(), content, wanted, out);
}

void Stage::listenersAt(Vec2 content, std::vector<DisplayObject*>& out) {
    out.clear();
    collect(*overlay_, overlay_->localTransform(), content, Wanted::either, out);
    collect(*root_, root_->localTransform(), content, Wanted::either, out);
}

void Stage::bury(std::unique_ptr<DisplayObject> object) {
    if (object) graveyard_.push_back(std::move(object));
}

void Stage::collectGarbage() {
    if (graveyard_.empty()) return;
    // Sweepers run while the buried objects are still alive, so they can still compare or read
    // them.
    sweepers_.dispatch();
    graveyard_.clear();  // may drop sweepers of objects freed here
}

Subscription Stage::addSweeper(std::function<void()> sweep) {
    return sweepers_.add(std::move(sweep));
}

}  // namespace engine
