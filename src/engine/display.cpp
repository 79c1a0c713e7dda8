/*
 * Keeps the tree of things on the screen and turns it into quads for a RenderList. A group owns
 * its children, and a child points back to its parent. Drawing multiplies transforms and alphas on
 * the way down, contentTransform() builds the same product by climbing the parents, and hit tests
 * go down through inverse transforms; all three must apply childrenOffset() alike, or touches
 * would miss what is drawn. Objects change groups through release() and adopt(), while
 * removeSelf() marks them and hands them to the stage. Sprites store no current frame but derive
 * it from the stage's clock.
 */
#include "engine/display.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/drawing.h"
#include "engine/renderer.h"
#include "engine/stage.h"

namespace engine {

namespace {

Affine translation(Vec2 offset) {
    return {1, 0, 0, 1, offset.x, offset.y};
}

// An object squashed to nothing (a scale of 0) covers no point.
bool invertible(const Affine& t) {
    return t.a * t.d - t.b * t.c != 0;
}

// How far a group moves its children so that its anchor point, placed within the children's
// bounds, falls on the group's origin.
Vec2 anchoringOffset(const Bounds& children, float anchorX, float anchorY) {
    // With children from x = 10 to 110 and anchorX 0.5 the offset is -(10 + 50) = -60, which puts
    // their middle at 0.
    return {-(children.xMin + anchorX * children.width()),
            -(children.yMin + anchorY * children.height())};
}

// Draws one sheet frame into the rectangle [origin, origin + size]; a trimmed frame's stored
// pixels go where they lay in the untrimmed picture, scaled with it.
void drawFrame(RenderList& out, ImageSheet& sheet, int frameIndex, const Affine& toContent,
               Vec2 origin, float width, float height, Color color) {
    if (!sheet.hasFrame(frameIndex)) return;
    const SheetFrame& f = sheet.frame(frameIndex);
    int shownW = f.shownWidth(), shownH = f.shownHeight();
    // Guards the divisions below against a frame without size.
    if (shownW <= 0 || shownH <= 0) return;
    float sx = width / shownW, sy = height / shownH;
    float left = origin.x, top = origin.y;
    if (f.trimmed) {
        // For a frame shown 100 wide, drawn 200 wide, the scale is 2: stored pixels that begin at
        // sourceX 30 and are 40 wide land 60 to the right and cover 80.
        left += f.sourceX * sx;
        top += f.sourceY * sy;
    }
    Vec2 quad[4];
    corners(toContent, left, top, f.width * sx, f.height * sy, quad);
    out.quad(sheet, SDL_Rect{f.x, f.y, f.width, f.height}, quad, color);
}

}  // namespace

// ---- DisplayObject ----

// An object freed while still in the tree (its parent went) takes its body with it.
DisplayObject::~DisplayObject() {
    // The link is cleared before the call, so the body is told once even if it calls back into
    // this object. After markRemoved() it is already null and nothing is sent.
    if (BodyLink* body = body_) {
        body_ = nullptr;
        body->objectRemoved();
    }
}

void DisplayObject::setX(float x) {
    x_ = x;
    // The body is told after the new value is stored, so that it can read the current position;
    // the other setters keep this order.
    if (body_) body_->objectMoved();
}

void DisplayObject::setY(float y) {
    y_ = y;
    if (body_) body_->objectMoved();
}

void DisplayObject::setPosition(float x, float y) {
    x_ = x;
    y_ = y;
    if (body_) body_->objectMoved();
}

void DisplayObject::setRotation(float degrees) {
    rotation_ = degrees;
    if (body_) body_->objectMoved();
}

void DisplayObject::setAlpha(float a) {
    // With alpha at most 1, a child is never drawn more opaque than its group.
    alpha_ = std::clamp(a, 0.0f, 1.0f);
}

// Detaches, marks, then gives ownership to the stage. The order matters: once bury() has the
// object, nothing here may touch it. An object without a parent is only marked, and a second call
// does nothing.
void DisplayObject::removeSelf() {
    if (removed_) return;
    std::unique_ptr<DisplayObject> owned;
    if (parent_) owned = parent_->release(this);
    markRemoved();
    if (owned) stage_.bury(std::move(owned));
}

void DisplayObject::markRemoved() {
    removed_ = true;
    if (BodyLink* body = body_) {
        body_ = nullptr;
        body->objectRemoved();
    }
}

void DisplayObject::toFront() {
    if (!parent_) return;
    auto& list = parent_->children_;
    // The search must succeed, since it + 1 is used next; adopt() and release() ensure that by
    // changing the list and parent_ together.
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == this; });
    // The last child is drawn on top. Bringing B forward in A B C D gives A C D B, the others
    // keeping their order.
    std::rotate(it, it + 1, list.end());
}

void DisplayObject::toBack() {
    if (!parent_) return;
    auto& list = parent_->children_;
    auto it = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == this; });
    std::rotate(list.begin(), it, it + 1);
}

// The listener is copied first: it may replace itself or remove its object while it runs.
bool DisplayObject::dispatchTouch(const TouchEvent& e) {
    if (!touchListener_) return false;
    TouchListener listener = touchListener_;
    return listener(e);
}

bool DisplayObject::dispatchTap(const TapEvent& e) {
    if (!tapListener_) return false;
    TapListener listener = tapListener_;
    return listener(e);
}

Affine DisplayObject::localTransform() const {
    return Affine::make(x_, y_, rotation_, xScale_, yScale_);
}

// Each parent is multiplied on the left, so a point passes through the object's own transform
// first and the root's last. Nothing is cached: a call walks all ancestors, and those that anchor
// their children measure their bounds again.
Affine DisplayObject::contentTransform() const {
    Affine t = localTransform();
    for (const Group* p = parent_; p; p = p->parent_)
        t = p->localTransform() * translation(p->childrenOffset()) * t;
    return t;
}

Vec2 DisplayObject::localToContent(Vec2 p) const {
    return contentTransform().apply(p);
}

Vec2 DisplayObject::contentToLocal(Vec2 p) const {
    return contentTransform().inverse().apply(p);
}

Bounds DisplayObject::localBounds() const {
    Vec2 o = anchorOffset();
    Bounds b;
    b.add(o);
    b.add(Vec2{o.x + width(), o.y + height()});
    return b;
}

// Gives the upright box around the transformed corners, so a 100 by 100 square turned by 45
// degrees measures about 141 by 141.
Bounds DisplayObject::contentBounds() const {
    Bounds local = localBounds();
    Bounds out;
    if (local.empty) return out;
    addCorners(out, contentTransform(), local);
    return out;
}

bool DisplayObject::hitTest(Vec2 local) const {
    return localBounds().contains(local);
}

void DisplayObject::describe(nlohmann::json&) const {}

// ---- Group ----

Group::~Group() {
    // Children first, last drawn first, while the group is still whole.
    while (!children_.empty()) children_.pop_back();
}

void Group::insert(DisplayObject* object) {
    insert(numChildren(), object);
}

void Group::insert(int index, DisplayObject* object) {
    // Ownership can only come out of a parent's list, so an object without a parent is refused, as
    // is one already removed.
    if (!object || !object->parent_ || object->removed_) return;
    // A group cannot go inside itself or its own descendants.
    for (const DisplayObject* p = this; p; p = p->parent_)
        if (p == object) return;
    std::unique_ptr<DisplayObject> owned = object->parent_->release(object);
    // The index is clamped after the release because a move within the same group shortens the
    // list: with A B C, inserting A at 3 is clamped to 2 and gives B C A. Positions therefore
    // count without the moved object.
    adopt(std::move(owned), std::clamp(index, 0, numChildren()));
}

int Group::indexOf(const DisplayObject* object) const {
    for (int i = 0; i < numChildren(); ++i)
        if (children_[i].get() == object) return i;
    return -1;
}

Vec2 Group::childrenOffset() const {
    if (!anchorChildren_) return {};
    Bounds b = childBounds();
    if (b.empty) return {};
    return anchoringOffset(b, anchorX(), anchorY());
}

// Measured in the group's coordinates before anchoring. Hidden children do not count, so in a
// group that anchors its children, hiding one can shift the others.
Bounds Group::childBounds() const {
    Bounds out;
    for (const auto& child : children_) {
        if (!child->visible()) continue;
        Bounds b = child->localBounds();
        if (b.empty) continue;
        addCorners(out, child->localTransform(), b);
    }
    return out;
}

Bounds Group::localBounds() const {
    Bounds b = childBounds();
    if (b.empty || !anchorChildren_) return b;
    // Children from 10 to 110 with anchor 0.5 give bounds from -50 to 50. The offset is worked out
    // from b because childrenOffset() would measure the children a second time.
    Vec2 o = anchoringOffset(b, anchorX(), anchorY());
    return {b.xMin + o.x, b.yMin + o.y, b.xMax + o.x, b.yMax + o.y, false};
}

bool Group::hitTest(Vec2 local) const {
    // ClipGroup narrows this test, so children outside its window cannot be hit.
    if (!reaches(local)) return false;
    Vec2 offset = childrenOffset();
    // Undoes the steps of draw() in reverse: first the anchoring offset, then the child's own
    // transform. Alpha plays no part, so a visible child with alpha 0 can be hit though it is not
    // drawn.
    Vec2 p{local.x - offset.x, local.y - offset.y};
    for (const auto& child : children_) {
        Affine t = child->localTransform();
        if (!child->visible() || !invertible(t)) continue;
        if (child->hitTest(t.inverse().apply(p))) return true;
    }
    return false;
}

void Group::draw(RenderList& out, const Affine& toContent, float alpha) const {
    Affine base = anchorChildren_ ? toContent * translation(childrenOffset()) : toContent;
    for (const auto& child : children_) {
        // Alphas multiply down the tree: a child at 0.5 in a group at 0.5 is drawn at 0.25. At 0
        // the whole subtree is skipped.
        float a = alpha * child->alpha();
        if (!child->visible() || a <= 0) continue;
        child->draw(out, base * child->localTransform(), a);
    }
}

Bounds ClipGroup::localBounds() const {
    Bounds shown = Group::localBounds();
    if (shown.empty) return shown;
    // Each corner is pulled into the window: with a window 200 by 100, children from (-50, 20) to
    // (300, 80) give (0, 20) to (200, 80). Children wholly outside shrink to a line or point on
    // its edge.
    Bounds out;
    out.add(
        Vec2{std::clamp(shown.xMin, 0.f, clipWidth_), std::clamp(shown.yMin, 0.f, clipHeight_)});
    out.add(
        Vec2{std::clamp(shown.xMax, 0.f, clipWidth_), std::clamp(shown.yMax, 0.f, clipHeight_)});
    return out;
}

bool ClipGroup::reaches(Vec2 local) const {
    return local.x >= 0 && local.y >= 0 && local.x <= clipWidth_ && local.y <= clipHeight_;
}

void ClipGroup::draw(RenderList& out, const Affine& toContent, float alpha) const {
    const Vec2 corners[4] = {toContent.apply({0, 0}), toContent.apply({clipWidth_, 0}),
                             toContent.apply({clipWidth_, clipHeight_}),
                             toContent.apply({0, clipHeight_})};
    // popClip() runs whatever pushClip() answers, so an early return between them would upset the
    // pairing.
    if (out.pushClip(corners)) Group::draw(out, toContent, alpha);
    out.popClip();
}

// Makes no checks of its own: the object must be non-null and the index between 0 and
// numChildren(), as insert() ensures.
void Group::adopt(std::unique_ptr<DisplayObject> object, int index) {
    object->parent_ = this;
    children_.insert(children_.begin() + index, std::move(object));
}

// The caller becomes the owner; dropping the result destroys the object. Null means that it was
// not a child of this group.
std::unique_ptr<DisplayObject> Group::release(DisplayObject* object) {
    int i = indexOf(object);
    if (i < 0) return nullptr;
    std::unique_ptr<DisplayObject> owned = std::move(children_[i]);
    children_.erase(children_.begin() + i);
    owned->parent_ = nullptr;
    return owned;
}

void Group::markRemoved() {
    DisplayObject::markRemoved();
    // Descendants stay in their lists but carry the mark, so insert() can no longer rescue one
    // from a removed group.
    for (const auto& child : children_) child->markRemoved();
}

// ---- Image ----

Image::Image(Stage& stage, std::shared_ptr<ImageSheet> sheet, int frameIndex)
    : DisplayObject(stage), sheet_(std::move(sheet)), frameIndex_(frameIndex) {
    if (sheet_ && sheet_->hasFrame(frameIndex_)) {
        const SheetFrame& f = sheet_->frame(frameIndex_);
        DisplayObject::setWidth(static_cast<float>(f.shownWidth()));
        DisplayObject::setHeight(static_cast<float>(f.shownHeight()));
    }
}

Image::Image(Stage& stage, std::shared_ptr<ImageSheet> sheet, int frameIndex, float width,
             float height)
    : DisplayObject(stage), sheet_(std::move(sheet)), frameIndex_(frameIndex) {
    DisplayObject::setWidth(width);
    DisplayObject::setHeight(height);
}

// An image at its frame's shown size takes the new frame's size; a stretched one keeps its size.
void Image::setFrame(int frameIndex) {
    if (!sheet_ || !sheet_->hasFrame(frameIndex)) return;
    if (sheet_->hasFrame(frameIndex_)) {
        const SheetFrame& old = sheet_->frame(frameIndex_);
        // A 64 by 64 image at its own size becomes 80 by 40 with a frame of that size, but one
        // stretched to 128 by 64 stays so. The exact comparison works because the sizes were set
        // from these same whole numbers.
        if (width() == old.shownWidth() && height() == old.shownHeight()) {
            const SheetFrame& f = sheet_->frame(frameIndex);
            setWidth(static_cast<float>(f.shownWidth()));
            setHeight(static_cast<float>(f.shownHeight()));
        }
    }
    frameIndex_ = frameIndex;
}

void Image::draw(RenderList& out, const Affine& toContent, float alpha) const {
    if (!sheet_) return;
    drawFrame(out, *sheet_, frameIndex_, toContent, anchorOffset(), width(), height(),
              modulate({1, 1, 1, 1}, tint(), alpha));
}

void ClipGroup::describe(nlohmann::json& out) const {
    out["clipWidth"] = clipWidth_;
    out["clipHeight"] = clipHeight_;
}

void Image::describe(nlohmann::json& out) const {
    out["sheet"] = sheet_ ? sheet_->name() : std::string();
    // The "frame" entry is a string for a named frame and a number otherwise, so readers of the
    // JSON must take both.
    if (sheet_ && sheet_->hasFrame(frameIndex_) && !sheet_->frame(frameIndex_).name.empty())
        out["frame"] = sheet_->frame(frameIndex_).name;
    else
        out["frame"] = frameIndex_;
}

// ---- Sprite ----

namespace {

// Passes through the sequence are over: a "once" sequence, or one without time, has run out.
bool ranOut(const SpriteSequence& s, double elapsed) {
    if (s.timeMs <= 0) return true;
    // A sequence of 400 ms with loopCount 2 is over at 800 ms; with loopCount 0 it goes on without
    // end.
    return s.loopCount > 0 && elapsed >= static_cast<double>(s.timeMs) * s.loopCount;
}

}  // namespace

Sprite::Sprite(Stage& stage, std::vector<SpriteSequence> sequences)
    : DisplayObject(stage), sequences_(std::move(sequences)) {
    // There is always at least one sequence, so that a current one exists even when the list given
    // is empty.
    if (sequences_.empty()) sequences_.push_back(SpriteSequence{});
    setSequence(sequences_.front().name);
}

double Sprite::elapsedMs() const {
    return playing_ ? stage().nowMs() - startedAtMs_ : pausedElapsed_;
}

void Sprite::play() {
    const SpriteSequence& s = currentSequence();
    double elapsed = elapsedMs();
    if (playing_ && !ranOut(s, elapsed)) return;
    if (ranOut(s, elapsed)) elapsed = 0;
    // The start is set back by the time already played: paused at 250 ms and resumed at clock
    // 1000, it counts from 750. A sequence that has run out begins again from 0.
    startedAtMs_ = stage().nowMs() - elapsed;
    playing_ = true;
}

void Sprite::pause() {
    if (!playing_) return;
    // Must come before playing_ is cleared, since elapsedMs() would then return the old paused
    // value.
    pausedElapsed_ = elapsedMs();
    playing_ = false;
}

bool Sprite::isPlaying() const {
    return playing_ && !ranOut(currentSequence(), elapsedMs());
}

// Selects the first sequence of that name, rewound and stopped until play(), and takes the size of
// its first frame, dropping any stretch. An unknown name changes nothing.
void Sprite::setSequence(std::string_view name) {
    for (size_t i = 0; i < sequences_.size(); ++i) {
        if (sequences_[i].name != name) continue;
        current_ = i;
        playing_ = false;
        pausedElapsed_ = 0;
        const SpriteSequence& s = sequences_[i];
        if (s.sheet && s.sheet->hasFrame(s.start)) {
            const SheetFrame& f = s.sheet->frame(s.start);
            setWidth(static_cast<float>(f.shownWidth()));
            setHeight(static_cast<float>(f.shownHeight()));
        }
        return;
    }
}

const std::string& Sprite::sequence() const {
    return currentSequence().name;
}

void Sprite::setFrame(int frameInSequence) {
    const SpriteSequence& s = currentSequence();
    int n = std::clamp(frameInSequence, 1, std::max(1, s.count));
    playing_ = false;
    // Frame 3 of 4 over 400 ms is stored as 200 ms, the moment it begins, and play() continues
    // from there.
    pausedElapsed_ = s.timeMs > 0 ? static_cast<double>(n - 1) * s.timeMs / s.count : 0;
}

int Sprite::frame() const {
    const SpriteSequence& s = currentSequence();
    if (s.count <= 1 || s.timeMs <= 0) return 1;
    double elapsed = elapsedMs();
    // A finished sequence stays on its last frame instead of wrapping round to the first.
    if (ranOut(s, elapsed)) return s.count;
    // A hair of slack so that a frame set by setFrame() reads back as itself.
    auto step = static_cast<int64_t>(std::floor(elapsed * s.count / s.timeMs + 1e-6));
    // With 4 frames over 400 ms, 500 ms is step 5, and 5 % 4 + 1 shows frame 2 of the second pass.
    return static_cast<int>(step % s.count) + 1;
}

void Sprite::draw(RenderList& out, const Affine& toContent, float alpha) const {
    const SpriteSequence& s = currentSequence();
    if (!s.sheet) return;
    // Frames count from 1 within the sequence: start 5 and frame 3 draw sheet frame 7.
    drawFrame(out, *s.sheet, s.start + frame() - 1, toContent, anchorOffset(), width(), height(),
              modulate({1, 1, 1, 1}, tint(), alpha));
}

void Sprite::describe(nlohmann::json& out) const {
    const SpriteSequence& s = currentSequence();
    out["sheet"] = s.sheet ? s.sheet->name() : std::string();
    out["sequence"] = s.name;
    out["frameIndex"] = frame();
    out["playing"] = isPlaying();
}

// ---- Rect ----

Rect::Rect(Stage& stage, float width, float height) : DisplayObject(stage) {
    setWidth(width);
    setHeight(height);
}

void Rect::draw(RenderList& out, const Affine& toContent, float alpha) const {
    Vec2 o = anchorOffset();
    float w = width(), h = height();
    Vec2 quad[4];
    Color fill = modulate(fill_, tint(), alpha);
    if (fill.a > 0) {
        corners(toContent, o.x, o.y, w, h, quad);
        out.solid(quad, fill);
    }
    Color stroke = modulate(stroke_, tint(), alpha);
    if (strokeWidth_ <= 0 || stroke.a <= 0) return;
    // The stroke straddles the edge: four bands, half outside and half inside.
    float s = strokeWidth_, half = s / 2;
    // A 100 by 50 rectangle with a stroke of 4 gets an outer edge of 104 by 54, beginning 2
    // outside its corner.
    float left = o.x - half, top = o.y - half, outerW = w + s, outerH = h + s;
    corners(toContent, left, top, outerW, s, quad);
    out.solid(quad, stroke);
    corners(toContent, left, top + outerH - s, outerW, s, quad);
    out.solid(quad, stroke);
    // The side bands leave out the height of the top and bottom ones; overlapping corners would
    // show darker in a translucent stroke.
    corners(toContent, left, top + s, s, outerH - 2 * s, quad);
    out.solid(quad, stroke);
    corners(toContent, left + outerW - s, top + s, s, outerH - 2 * s, quad);
    out.solid(quad, stroke);
}

}  // namespace engine
