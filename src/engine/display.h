// The display tree: groups, images, sprites, rectangles and system-font texts.
//
// Objects are owned by their parent group and reached through plain pointers. removeSelf()
// detaches an object at once (its body too) and frees it at the end of the frame, so a listener
// may remove its own object. Engine services that keep object pointers (transitions, touch focus,
// camera, physics) check isRemoved() and forget such objects before they are freed.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/geometry.h"

struct SDL_Surface;
struct SDL_Texture;
struct SDL_Renderer;

namespace engine {

class Stage;
class Group;
class RenderList;
class DecodedPixels;
class Worker;
struct TouchEvent;
struct TapEvent;

// A touch or tap listener answers true when it claims the event; false passes it on to the
// objects beneath and finally to the app-wide listeners.
using TouchListener = std::function<bool(const TouchEvent&)>;
using TapListener = std::function<bool(const TapEvent&)>;

// Implemented by the physics layer: the display object tells its body what happened to it.
class BodyLink {
  public:
    virtual ~BodyLink() = default;
    virtual void objectMoved() = 0;    // x, y or rotation was set by code
    virtual void objectRemoved() = 0;  // the object left the tree for good
};

// One picture of a sheet. Trimmed frames carry the untrimmed size they are shown at.
struct SheetFrame {
    int x = 0, y = 0, width = 0, height = 0;
    bool trimmed = false;
    int sourceX = 0, sourceY = 0, sourceWidth = 0, sourceHeight = 0;
    std::string name;  // frame name, for dumps; may be empty

    int shownWidth() const { return trimmed ? sourceWidth : width; }
    int shownHeight() const { return trimmed ? sourceHeight : height; }
};

// A packed image and its frames. The pixels are decoded at load; the texture is made on first
// draw by the renderer and freed with the sheet. A picture read from a file goes up in bands of
// rows, each band's pixels given back as soon as it is up, and is decoded again from the file
// should a texture have to be made anew; pixels given in memory are kept. A streamed picture is
// decoded a band at a time into a texture made first. Either way the picture is never held whole
// twice (under a software GL the texture is in the process too). Sheets are shared by every
// object showing them.
class ImageSheet : public std::enable_shared_from_this<ImageSheet> {
  public:
    // Loads an image file (PNG or JPEG). `name` is what dumps show (e.g. "img/menuImage.png").
    // Gives nullptr, after one line on stderr naming the file, when it cannot be read. Safe on any
    // thread: it only decodes.
    static std::shared_ptr<ImageSheet> load(const std::string& path, std::string name,
                                            std::vector<SheetFrame> frames);
    // The width and height a PNG or JPEG file gives in its header, read without decoding the
    // pixels; nothing when the file cannot be read or is neither.
    static std::optional<std::pair<int, int>> readSize(const std::string& path);
    // A PNG file's picture streamed: its bands of rows decoded one after another on the worker and
    // put into its texture by advance() as they come. nullptr for a picture that cannot come in
    // bands (not a PNG, interlaced, unreadable): load() it, which says what is wrong. A band that
    // turns out broken leaves the sheet broken(), showing nothing.
    static std::shared_ptr<ImageSheet> streamed(const std::string& path, std::string name,
                                                std::vector<SheetFrame> frames, Worker& worker);
    // A sheet over pixels already in memory (tests, generated pictures). Takes the surface.
    static std::shared_ptr<ImageSheet> fromSurface(SDL_Surface* surface, std::string name,
                                                   std::vector<SheetFrame> frames);
    // A new sheet of its own name and frames over the pixels and texture of `source`, which are
    // neither decoded nor uploaded again; it keeps them alive. nullptr without a source.
    static std::shared_ptr<ImageSheet> sharing(const std::shared_ptr<ImageSheet>& source,
                                               std::string name, std::vector<SheetFrame> frames);
    ~ImageSheet();

    const std::string& name() const { return name_; }
    int frameCount() const { return static_cast<int>(frames_.size()); }
    const SheetFrame& frame(int index) const { return frames_[index - 1]; }  // 1-based
    bool hasFrame(int index) const { return index >= 1 && index <= frameCount(); }
    int imageWidth() const;
    int imageHeight() const;
    // The decoded pixels; nullptr for a file's picture once its texture is made.
    SDL_Surface* surface() const;
    SDL_Texture* texture(SDL_Renderer* renderer);  // made on first use
    size_t textureBytes() const;                   // 0 until the texture is made
    bool hasTextureFor(SDL_Renderer* renderer) const {
        const ImageSheet& h = holder();
        return h.texture_ && h.textureOwner_ == renderer;
    }
    // Frees the texture; the renderer calls it for its sheets before it goes away.
    void releaseTexture();
    // A streamed picture on its way: the texture made for the renderer when there is none, and the
    // bands decoded so far put in (every band, waiting for the worker, when `finish`). True once
    // the picture is whole, broken or not streamed. A texture lost half way is made anew from the
    // file by texture().
    bool advance(SDL_Renderer* renderer, bool finish);
    bool streaming() const { return holder().stream_ != nullptr; }
    bool broken() const { return holder().broken_; }
    // The sheet that owns the pixels and the texture: this one, or the one it shares them with.
    ImageSheet& holder() { return source_ ? *source_ : *this; }
    const ImageSheet& holder() const { return source_ ? *source_ : *this; }

  private:
    struct Stream;
    ImageSheet();
    bool failStream(const char* why);  // nullptr: said already
    static std::shared_ptr<ImageSheet> make(std::string name, std::vector<SheetFrame> frames,
                                            int width, int height);
    std::string name_;
    std::vector<SheetFrame> frames_;
    std::shared_ptr<ImageSheet> source_;  // the holder, for a sheet sharing its pixels
    std::string path_;  // the file the pixels came from; empty for pixels given in memory
    int width_ = 0, height_ = 0;
    SDL_Surface* surface_ = nullptr;          // pixels given in memory
    std::unique_ptr<DecodedPixels> decoded_;  // a file's pixels until they are up
    std::unique_ptr<Stream> stream_;          // while a streamed picture comes in
    bool broken_ = false;                     // a stream that failed: nothing to show
    SDL_Texture* texture_ = nullptr;
    SDL_Renderer* textureOwner_ = nullptr;
};

class DisplayObject {
  public:
    virtual ~DisplayObject();
    DisplayObject(const DisplayObject&) = delete;
    DisplayObject& operator=(const DisplayObject&) = delete;

    // "group", "image", "sprite", "rect", "text", "bitmaptext", ... as the dump names it.
    virtual const char* typeName() const = 0;

    float x() const { return x_; }
    float y() const { return y_; }
    void setX(float x);
    void setY(float y);
    void setPosition(float x, float y);
    float rotation() const { return rotation_; }  // degrees, clockwise
    void setRotation(float degrees);
    float xScale() const { return xScale_; }
    float yScale() const { return yScale_; }
    void setXScale(float s) { xScale_ = s; }
    void setYScale(float s) { yScale_ = s; }
    void setScale(float sx, float sy) { xScale_ = sx, yScale_ = sy; }
    float alpha() const { return alpha_; }
    void setAlpha(float a);  // clamped to 0..1
    bool visible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    float anchorX() const { return anchorX_; }
    float anchorY() const { return anchorY_; }
    void setAnchorX(float a) { anchorX_ = a; }
    void setAnchorY(float a) { anchorY_ = a; }
    void setAnchor(float ax, float ay) { anchorX_ = ax, anchorY_ = ay; }
    Color tint() const { return tint_; }
    void setTint(Color c) { tint_ = c; }
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // Unscaled size in local units. Leaf objects can be resized (images stretch); a group's size
    // is that of its children's bounds and cannot be set.
    virtual float width() const { return width_; }
    virtual float height() const { return height_; }
    virtual void setWidth(float w) { width_ = w; }
    virtual void setHeight(float h) { height_ = h; }

    // Invisible or fully transparent objects get no touches unless hit-testable.
    bool hitTestable() const { return hitTestable_; }
    void setHitTestable(bool h) { hitTestable_ = h; }

    Group* parent() const { return parent_; }
    Stage& stage() const { return stage_; }
    bool isRemoved() const { return removed_; }
    void removeSelf();
    void toFront();
    void toBack();

    void setTouchListener(TouchListener l) { touchListener_ = std::move(l); }
    void setTapListener(TapListener l) { tapListener_ = std::move(l); }
    bool hasTouchListener() const { return static_cast<bool>(touchListener_); }
    bool hasTapListener() const { return static_cast<bool>(tapListener_); }
    bool dispatchTouch(const TouchEvent& e);
    bool dispatchTap(const TapEvent& e);

    // Transforms: local -> parent, and local -> content (through every ancestor).
    Affine localTransform() const;
    Affine contentTransform() const;
    Vec2 localToContent(Vec2 p) const;
    Vec2 contentToLocal(Vec2 p) const;
    // The object's own extent in its local units, anchor applied (for groups: the children).
    virtual Bounds localBounds() const;
    Bounds contentBounds() const;
    // Whether a point in local units hits the object (groups: any child that would be hit).
    virtual bool hitTest(Vec2 local) const;

    void attachBody(BodyLink* body) { body_ = body; }
    BodyLink* body() const { return body_; }

    // Drawing and dumps, implemented by each type. `toContent` maps the object's local units to
    // content units; `alpha` is the object's own alpha times its ancestors'.
    virtual void draw(RenderList& out, const Affine& toContent, float alpha) const = 0;
    virtual void describe(nlohmann::json& out) const;  // adds the type's own dump fields

  protected:
    explicit DisplayObject(Stage& stage) : stage_(stage) {}
    // The rectangle [0,w]x[0,h] placed by the anchor: its top-left corner in local units.
    Vec2 anchorOffset() const { return {-anchorX_ * width(), -anchorY_ * height()}; }
    virtual void markRemoved();

  private:
    friend class Group;
    Stage& stage_;
    Group* parent_ = nullptr;
    float x_ = 0, y_ = 0, rotation_ = 0, xScale_ = 1, yScale_ = 1, alpha_ = 1;
    float anchorX_ = 0.5f, anchorY_ = 0.5f;
    float width_ = 0, height_ = 0;
    bool visible_ = true, hitTestable_ = false, removed_ = false;
    Color tint_;
    std::string name_;
    TouchListener touchListener_;
    TapListener tapListener_;
    BodyLink* body_ = nullptr;
};

class Image;
class Sprite;
class Rect;
class Text;
struct SpriteSequence;
struct TextOptions;

class Group : public DisplayObject {
  public:
    explicit Group(Stage& stage) : DisplayObject(stage) {}
    ~Group() override;
    const char* typeName() const override { return "group"; }

    // Makes an object of type T (constructed as T(stage, args...)) on top of this group.
    template <class T, class... Args>
    T* add(Args&&... args) {
        auto object = std::make_unique<T>(stage(), std::forward<Args>(args)...);
        T* raw = object.get();
        adopt(std::move(object), numChildren());
        return raw;
    }
    Group* newGroup() { return add<Group>(); }

    // Moves an object (from wherever it is) into this group, on top or at a 0-based index.
    void insert(DisplayObject* object);
    void insert(int index, DisplayObject* object);
    int numChildren() const { return static_cast<int>(children_.size()); }
    DisplayObject* child(int index) const { return children_[index].get(); }  // 0-based, back first
    int indexOf(const DisplayObject* object) const;                           // -1 when not a child

    // With anchored children, the group's anchor point of its children's bounds sits at its
    // origin; without (the default), children keep their own coordinates.
    bool anchorChildren() const { return anchorChildren_; }
    void setAnchorChildren(bool a) { anchorChildren_ = a; }
    // The offset applied to children when they are anchored as a whole.
    Vec2 childrenOffset() const;

    float width() const override { return childBounds().width(); }
    float height() const override { return childBounds().height(); }
    void setWidth(float) override {}
    void setHeight(float) override {}
    Bounds localBounds() const override;
    bool hitTest(Vec2 local) const override;
    void draw(RenderList& out, const Affine& toContent, float alpha) const override;
    // Whether the children may be touched at this point of the group's own units.
    virtual bool reaches(Vec2) const { return true; }

  private:
    friend class DisplayObject;
    Bounds childBounds() const;
    void adopt(std::unique_ptr<DisplayObject> object, int index);
    std::unique_ptr<DisplayObject> release(DisplayObject* object);
    void markRemoved() override;
    std::vector<std::unique_ptr<DisplayObject>> children_;
    bool anchorChildren_ = false;
};

// A group that shows its children, and lets them be touched, only inside the rectangle from
// (0, 0) to (clip width, clip height) of its own units: a window onto something larger, such as
// the rows of a scrolling list. Meant to be drawn unrotated: the clip is the rectangle's
// axis-aligned extent on screen.
class ClipGroup : public Group {
  public:
    ClipGroup(Stage& stage, float clipWidth, float clipHeight)
        : Group(stage), clipWidth_(clipWidth), clipHeight_(clipHeight) {}
    const char* typeName() const override { return "clipgroup"; }
    float clipWidth() const { return clipWidth_; }
    float clipHeight() const { return clipHeight_; }
    void setClipSize(float w, float h) { clipWidth_ = w, clipHeight_ = h; }

    Bounds localBounds() const override;
    bool reaches(Vec2 local) const override;
    void draw(RenderList& out, const Affine& toContent, float alpha) const override;
    void describe(nlohmann::json& out) const override;

  private:
    float clipWidth_, clipHeight_;
};

// A frame of a sheet, at its shown size or stretched to a given one.
class Image : public DisplayObject {
  public:
    Image(Stage& stage, std::shared_ptr<ImageSheet> sheet, int frameIndex);
    Image(Stage& stage, std::shared_ptr<ImageSheet> sheet, int frameIndex, float width,
          float height);
    const char* typeName() const override { return "image"; }
    const std::shared_ptr<ImageSheet>& sheet() const { return sheet_; }
    int frameIndex() const { return frameIndex_; }
    void setFrame(int frameIndex);
    void draw(RenderList& out, const Affine& toContent, float alpha) const override;
    void describe(nlohmann::json& out) const override;

  private:
    std::shared_ptr<ImageSheet> sheet_;
    int frameIndex_ = 1;
};

// A named sequence of frames of one sheet, its time spread evenly over the frames.
struct SpriteSequence {
    std::string name;
    std::shared_ptr<ImageSheet> sheet;
    int start = 1;      // first frame (1-based) in the sheet
    int count = 1;      // consecutive frames
    int timeMs = 0;     // one pass through the frames
    int loopCount = 0;  // passes before it stops on the last frame; 0 = without end
};

// Shows one sequence at a time; timing follows the game clock, so it is deterministic.
class Sprite : public DisplayObject {
  public:
    Sprite(Stage& stage, std::vector<SpriteSequence> sequences);
    const char* typeName() const override { return "sprite"; }

    void play();
    void pause();
    // A sequence played "once" that has run out stops on its last frame and is not playing.
    bool isPlaying() const;
    void setSequence(std::string_view name);  // selects it, paused on its first frame
    const std::string& sequence() const;
    void setFrame(int frameInSequence);  // 1-based; pauses
    int frame() const;                   // 1-based position within the current sequence
    const SpriteSequence& currentSequence() const { return sequences_[current_]; }
    void draw(RenderList& out, const Affine& toContent, float alpha) const override;
    void describe(nlohmann::json& out) const override;

  private:
    double elapsedMs() const;
    std::vector<SpriteSequence> sequences_;
    size_t current_ = 0;
    bool playing_ = false;
    double startedAtMs_ = 0;    // game time at which the current pass timing began
    double pausedElapsed_ = 0;  // elapsed time kept while paused
};

// A filled rectangle, optionally stroked.
class Rect : public DisplayObject {
  public:
    Rect(Stage& stage, float width, float height);
    const char* typeName() const override { return "rect"; }
    Color fill() const { return fill_; }
    void setFill(Color c) { fill_ = c; }
    void setStroke(Color c, float width) { stroke_ = c, strokeWidth_ = width; }
    void draw(RenderList& out, const Affine& toContent, float alpha) const override;

  private:
    Color fill_;
    Color stroke_{0, 0, 0, 0};
    float strokeWidth_ = 0;
};

enum class TextAlign { left, center, right };

struct TextOptions {
    std::string text;
    float fontSize = 24;
    bool bold = true;
    float wrapWidth = 0;  // 0 = one line per line feed, no wrapping
    TextAlign align = TextAlign::left;
    Color color{1, 1, 1, 1};
};

// Text in the bundled system font (DejaVu Sans), rendered through SDL_ttf.
class Text : public DisplayObject {
  public:
    Text(Stage& stage, TextOptions options);
    ~Text() override;
    const char* typeName() const override { return "text"; }
    const std::string& text() const { return options_.text; }
    void setText(std::string text);
    void setColor(Color c);
    const TextOptions& options() const { return options_; }
    void draw(RenderList& out, const Affine& toContent, float alpha) const override;
    void describe(nlohmann::json& out) const override;

  private:
    void relayout();
    TextOptions options_;
    std::shared_ptr<ImageSheet> rendered_;  // the laid-out text as a one-frame sheet
};

}  // namespace engine
