/*
 * Builds small scene trees on a stage and checks where objects land, what they cover, which of
 * them a touch reaches and when they are freed. The fixtures own one clock and one stage, and each
 * test adds objects through the root group and reads results back in local, content or window
 * coordinates. Removal takes two steps: an object is detached at once, but freed by a later
 * garbage collection or by the end of its stage. Sprites are never ticked, so tests move the
 * shared clock and then ask for the frame. The last tests compare image sizes and pixels with what
 * SDL_image writes and reads.
 */
#include "engine/display.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>
#include <vector>

#include "common/temp_dir.h"
#include "engine/clock.h"
#include "engine/dump.h"
#include "engine/input.h"
#include "engine/stage.h"

namespace engine {
namespace {

// Makes an opaque white sheet, so a test needs no picture on disk. The surface is handed to
// fromSurface and is not freed here.
std::shared_ptr<ImageSheet> solidSheet(int w, int h, std::vector<SheetFrame> frames,
                                       std::string name = "test.png") {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
    return ImageSheet::fromSurface(s, std::move(name), std::move(frames));
}

// Fills in the rectangle and the name only. The trimming fields keep their defaults, so a test
// about trimmed frames has to set them on the returned frame.
SheetFrame plainFrame(int x, int y, int w, int h, std::string name = {}) {
    SheetFrame f;
    f.x = x, f.y = y, f.width = w, f.height = h, f.name = std::move(name);
    return f;
}

void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3);
    EXPECT_NEAR(actual.y, expected.y, 1e-3);
}

// The ASSERT returns from this helper alone, not from the calling test. It keeps the four
// comparisons from reading the numbers of empty bounds, while the caller carries on with its next
// check.
void expectBounds(const Bounds& b, float xMin, float yMin, float xMax, float yMax) {
    ASSERT_FALSE(b.empty);
    EXPECT_NEAR(b.xMin, xMin, 1e-3);
    EXPECT_NEAR(b.yMin, yMin, 1e-3);
    EXPECT_NEAR(b.xMax, xMax, 1e-3);
    EXPECT_NEAR(b.yMax, yMax, 1e-3);
}

// Counts the notices an object sends to its attached body. The display object holds a plain
// pointer to it, so a fake must outlive the attachment: either the object is removed first or the
// body is detached.
struct FakeBody : BodyLink {
    int moved = 0, removed = 0;
    void objectMoved() override { ++moved; }
    void objectRemoved() override { ++removed; }
};

// A rectangle that says when it is freed.
struct Probe : Rect {
    // Group::add puts the stage in front of the arguments it is given, which is why tests write
    // add<Probe>(&flag). The flag is written in the destructor and must therefore outlive the
    // tree.
    Probe(Stage& stage, bool* freed) : Rect(stage, 10, 10), freed_(freed) {}
    ~Probe() override { *freed_ = true; }
    bool* freed_;
};

class DisplayTest : public ::testing::Test {
  protected:
    Clock clock;
    // The stage is built on the clock, so the clock has to be declared first; it is then also
    // destroyed last. Both outlive the local variables of a test body, which matters for bodies
    // and flags that the tree still points to.
    Stage stage{clock};
    Group& root = stage.root();
};

// ---- transforms and bounds ----

TEST_F(DisplayTest, NestedRotationAndScaleCompose) {
    Group* g = root.newGroup();
    g->setPosition(100, 100);
    g->setRotation(90);  // clockwise with y down: +x turns into +y
    // A rectangle's own origin is its anchor point, so its size plays no part here. The origin
    // (10,0) turns into (0,10) and lands on (100,110); the point (5,0) is (15,0) in the group and
    // lands on (100,115).
    Rect* r = g->add<Rect>(20, 10);
    r->setPosition(10, 0);
    expectNear(r->localToContent({0, 0}), {100, 110});
    expectNear(r->localToContent({5, 0}), {100, 115});

    g->setRotation(0);
    g->setScale(2, 3);
    // The child's position is scaled together with its points: (1,1) plus (10,0) is (11,1), times
    // (2,3) is (22,3), plus 100 on both axes is (122,103).
    expectNear(r->localToContent({1, 1}), {122, 103});

    Group* inner = g->newGroup();
    inner->setPosition(10, 10);
    inner->setRotation(-90);
    Rect* deep = inner->add<Rect>(4, 4);
    deep->setX(5);
    // (5,0) turned -90 gives (0,-5), then +10,+10, then scale (2,3) and +100.
    expectNear(deep->localToContent({0, 0}), {120, 115});
}

TEST_F(DisplayTest, ContentToLocalInvertsLocalToContent) {
    // Uneven scale above a rotated child gives a shear, so the way back needs a real matrix
    // inverse and not just the opposite angle and scale. The mirrored rectangle and the shifted
    // children add a negative factor and one more offset to undo.
    Group* g = root.newGroup();
    g->setPosition(37, -12);
    g->setRotation(30);
    g->setScale(2, 0.5f);
    Group* inner = g->newGroup();
    inner->setAnchorChildren(true);
    inner->setRotation(-75);
    inner->setPosition(5, 9);
    Rect* r = inner->add<Rect>(30, 20);
    r->setPosition(11, 13);
    r->setScale(-1.5f, 1.25f);
    // The points need not lie on the 30 by 20 rectangle: the conversion is plain geometry and does
    // not clip to the object's size.
    for (Vec2 p : {Vec2{0, 0}, Vec2{10, -4}, Vec2{-250, 600}})
        expectNear(r->contentToLocal(r->localToContent(p)), p);
}

TEST_F(DisplayTest, AnchorsPlaceTheLocalRectangle) {
    struct Case {
        float ax, ay, xMin, yMin, xMax, yMax;
    };
    // The anchor is the fraction of the size that lies before the origin. With anchor 1 a width of
    // 100 runs from -100 to 0, and with 0.5 it runs from -50 to 50.
    for (Case c : {Case{0.5f, 0.5f, -50, -25, 50, 25}, Case{0, 0, 0, 0, 100, 50},
                   Case{1, 1, -100, -50, 0, 0}, Case{0, 1, 0, -50, 100, 0}}) {
        Rect* r = root.add<Rect>(100, 50);
        r->setAnchor(c.ax, c.ay);
        expectBounds(r->localBounds(), c.xMin, c.yMin, c.xMax, c.yMax);
        // The hit test takes local coordinates, so the middle of the local bounds must hit for
        // each anchor, and a point one unit past the right edge must miss.
        EXPECT_TRUE(r->hitTest({(c.xMin + c.xMax) / 2, (c.yMin + c.yMax) / 2}));
        EXPECT_FALSE(r->hitTest({c.xMax + 1, c.yMax}));
    }
}

TEST_F(DisplayTest, ContentBoundsOfRotatedObjectCoverItsCorners) {
    // Scale applies before rotation. The size becomes 200 by 50, and the quarter turn makes it 50
    // wide and 200 high around (270,480), hence 245..295 and 380..580. The other order would give
    // 100 by 100.
    Rect* r = root.add<Rect>(100, 50);
    r->setPosition(270, 480);
    r->setRotation(90);
    r->setXScale(2);
    expectBounds(r->contentBounds(), 245, 380, 295, 580);
}

TEST_F(DisplayTest, GroupBoundsAreTheUnionOfVisibleChildren) {
    Group* g = root.newGroup();
    g->setPosition(10, 20);
    Rect* a = g->add<Rect>(40, 20);
    a->setAnchor(0, 0);
    a->setPosition(100, 200);
    Rect* b = g->add<Rect>(60, 40);
    b->setAnchor(0, 0);
    b->setPosition(200, 200);
    // Left visible, this one would pull the union out to -500 on both axes. Hidden, it leaves
    // 100..140 from the first child and 200..260 from the second, which make 100..260.
    Rect* hidden = g->add<Rect>(1000, 1000);
    hidden->setVisible(false);
    expectBounds(g->localBounds(), 100, 200, 260, 240);
    EXPECT_FLOAT_EQ(g->width(), 160);
    EXPECT_FLOAT_EQ(g->height(), 40);
    expectBounds(g->contentBounds(), 110, 220, 270, 260);
    // The bounds are looser than the hit test. The point (150,210) lies in the gap between the
    // children and is still inside the union, whereas the hit test asks the children themselves
    // and misses in that gap.
    EXPECT_TRUE(g->localBounds().contains({150, 210}));
    EXPECT_TRUE(g->hitTest({120, 210}));
    EXPECT_FALSE(g->hitTest({170, 210}));  // between the two children
    EXPECT_TRUE(root.newGroup()->localBounds().empty);
}

TEST_F(DisplayTest, AnchoredChildrenPutTheGroupAnchorAtTheOrigin) {
    Group* g = root.newGroup();
    g->setPosition(270, 480);
    g->setAnchorChildren(true);
    Rect* a = g->add<Rect>(40, 20);
    a->setAnchor(0, 0);
    a->setPosition(100, 200);
    Rect* b = g->add<Rect>(60, 40);
    b->setAnchor(0, 0);
    b->setPosition(200, 200);
    // The union of the children is 100..260 by 200..240, so its centre is (180,220). The offset is
    // the negative of that, which moves the centre onto the group's own origin.
    expectNear(g->childrenOffset(), {-180, -220});
    expectBounds(g->localBounds(), -80, -20, 80, 20);
    expectBounds(g->contentBounds(), 190, 460, 350, 500);
    // The child's position stays (100,200); the offset is added on the way up. That gives
    // (-80,-20) in the group and (190,460) in content.
    expectNear(a->localToContent({0, 0}), {190, 460});
    // The hit test works in the shifted coordinates as well: the first child now covers -80..-40
    // by -20..0.
    EXPECT_TRUE(g->hitTest({-70, -10}));

    g->setAnchor(0, 0);
    expectBounds(g->contentBounds(), 270, 480, 430, 520);
    // A new anchor changes the offset without touching the children. With (1,1) the far corner of
    // the union, (260,240), goes to the origin, and that corner is the point (60,40) of the second
    // child.
    g->setAnchor(1, 1);
    expectNear(b->localToContent({60, 40}), {270, 480});
}

// ---- images ----

TEST_F(DisplayTest, TrimmedFrameShowsAtItsUntrimmedSize) {
    SheetFrame ground = plainFrame(0, 0, 540, 84, "ground_0");
    ground.trimmed = true;
    // The sheet holds 84 rows of a picture that was 105 high before trimming. Layout goes by the
    // 105, so the centred bounds reach 52.5 up and down, and the 10 rows cut from the top do not
    // shift them.
    ground.sourceX = 0, ground.sourceY = 10, ground.sourceWidth = 540, ground.sourceHeight = 105;
    auto sheet = solidSheet(540, 84, {ground});
    Image* image = root.add<Image>(sheet, 1);
    EXPECT_FLOAT_EQ(image->width(), 540);
    EXPECT_FLOAT_EQ(image->height(), 105);
    expectBounds(image->localBounds(), -270, -52.5f, 270, 52.5f);
}

TEST_F(DisplayTest, StretchedImagesTakeTheGivenSize) {
    // Frames are numbered from 1, so frame 2 is the 32 by 16 one.
    auto sheet = solidSheet(64, 32, {plainFrame(0, 0, 32, 32), plainFrame(32, 0, 32, 16)});
    Image* stretched = root.add<Image>(sheet, 1, 600.0f, 85.0f);
    EXPECT_FLOAT_EQ(stretched->width(), 600);
    EXPECT_FLOAT_EQ(stretched->height(), 85);

    Image* plain = root.add<Image>(sheet, 1);
    // Setting one side leaves the other alone: the width becomes 100 while the height stays at the
    // frame's 32, giving -16..16.
    plain->setWidth(100);
    expectBounds(plain->localBounds(), -50, -16, 50, 16);

    // A frame change keeps a stretched size and adopts the new frame's own size otherwise.
    stretched->setFrame(2);
    EXPECT_FLOAT_EQ(stretched->width(), 600);
    Image* natural = root.add<Image>(sheet, 1);
    natural->setFrame(2);
    EXPECT_FLOAT_EQ(natural->width(), 32);
    EXPECT_FLOAT_EQ(natural->height(), 16);
    EXPECT_EQ(natural->frameIndex(), 2);
    natural->setFrame(3);  // no such frame
    EXPECT_EQ(natural->frameIndex(), 2);
}

// ---- z-order, moving and removal ----

std::vector<DisplayObject*> childrenOf(const Group& g) {
    std::vector<DisplayObject*> out;
    for (int i = 0; i < g.numChildren(); ++i) out.push_back(g.child(i));
    return out;
}

TEST_F(DisplayTest, ZOrderAndInsert) {
    Rect* a = root.add<Rect>(1, 1);
    Rect* b = root.add<Rect>(1, 1);
    Rect* c = root.add<Rect>(1, 1);
    a->toFront();
    EXPECT_EQ(childrenOf(root), (std::vector<DisplayObject*>{b, c, a}));
    a->toBack();
    EXPECT_EQ(childrenOf(root), (std::vector<DisplayObject*>{a, b, c}));
    c->toBack();
    EXPECT_EQ(childrenOf(root), (std::vector<DisplayObject*>{c, a, b}));
    // The index is the place the child has afterwards, counted from 0 without the child itself.
    // From c, a, b, taking b out leaves c, a, and putting it in at 1 gives c, b, a.
    root.insert(1, b);
    EXPECT_EQ(childrenOf(root), (std::vector<DisplayObject*>{c, b, a}));
    // An index past the end means the front.
    root.insert(99, c);
    EXPECT_EQ(childrenOf(root), (std::vector<DisplayObject*>{b, a, c}));

    Group* g = root.newGroup();
    // Inserting into another group is a move: the object leaves its old parent in the same call,
    // so it never has two.
    g->insert(a);
    EXPECT_EQ(a->parent(), g);
    EXPECT_EQ(root.indexOf(a), -1);
    EXPECT_EQ(g->indexOf(a), 0);
    g->insert(0, b);
    EXPECT_EQ(childrenOf(*g), (std::vector<DisplayObject*>{b, a}));

    // A group cannot be put inside its own subtree.
    Group* inner = g->newGroup();
    inner->insert(g);
    EXPECT_EQ(g->parent(), &root);
}

TEST_F(DisplayTest, RemoveSelfInsideItsOwnListenerIsSafeAndFreesAtCollect) {
    bool parentFreed = false, childFreed = false;
    Group* g = root.newGroup();
    Probe* holder = g->add<Probe>(&parentFreed);
    (void)holder;
    Group* sub = g->newGroup();
    Probe* leaf = sub->add<Probe>(&childFreed);
    // These live on the stack and go before the fixture's stage does. That works because removal
    // also lets go of the body, as the null body of the leaf shows below.
    FakeBody subBody, leafBody;
    sub->attachBody(&subBody);
    leaf->attachBody(&leafBody);

    // The listener belongs to the object it removes. Freeing the object here would destroy the
    // running closure and its captured pointer, so removal may only detach and mark.
    sub->setTouchListener([sub](const TouchEvent&) {
        sub->removeSelf();
        sub->removeSelf();  // twice is harmless
        return true;
    });
    EXPECT_TRUE(sub->dispatchTouch(TouchEvent{}));

    // Only the holder is left in the group. Everything under the removed subgroup is marked as
    // removed too, and each body hears of it exactly once in spite of the second call.
    EXPECT_EQ(g->numChildren(), 1);
    EXPECT_EQ(sub->parent(), nullptr);
    EXPECT_TRUE(sub->isRemoved());
    EXPECT_TRUE(leaf->isRemoved());
    EXPECT_FALSE(g->isRemoved());
    EXPECT_EQ(subBody.removed, 1);
    EXPECT_EQ(leafBody.removed, 1);
    EXPECT_EQ(leaf->body(), nullptr);
    // Until the collection the memory is still there, which is what makes the questions to the
    // removed objects above legal. After it, those pointers must not be used.
    EXPECT_FALSE(childFreed);
    EXPECT_TRUE(stage.hasGarbage());

    stage.collectGarbage();
    EXPECT_TRUE(childFreed);
    EXPECT_FALSE(parentFreed);
    EXPECT_FALSE(stage.hasGarbage());
}

TEST_F(DisplayTest, FreeingAGroupFreesItsChildrenAndTheirBodies) {
    // Both are declared outside the block because tearing down the inner stage writes to them.
    bool freed = false;
    FakeBody body;
    {
        Stage other{clock};
        Group* g = other.root().newGroup();
        g->newGroup()->add<Probe>(&freed)->attachBody(&body);
    }
    EXPECT_TRUE(freed);
    EXPECT_EQ(body.removed, 1);
}

TEST_F(DisplayTest, RemovingSiblingsWhileWalkingTheChildren) {
    std::vector<Rect*> rects;
    for (int i = 0; i < 5; ++i) rects.push_back(root.add<Rect>(1, 1));
    // Each listener removes itself and the next one; the walk goes on over live pointers.
    for (int i = 0; i < 5; ++i)
        rects[i]->setTapListener([&, i](const TapEvent&) {
            rects[i]->removeSelf();
            if (i + 1 < 5) rects[i + 1]->removeSelf();
            return false;
        });
    // The walk needs a copy, since the listeners shrink the real list. The pointers in it stay
    // valid because nothing is collected before the walk ends.
    std::vector<DisplayObject*> snapshot = childrenOf(root);
    int called = 0;
    for (DisplayObject* o : snapshot) {
        if (o->isRemoved()) continue;
        o->dispatchTap(TapEvent{});
        ++called;
    }
    // Object 0 removes 0 and 1, object 2 removes 2 and 3, and object 4 removes itself. Objects 1
    // and 3 are skipped, which leaves three calls.
    EXPECT_EQ(called, 3);
    EXPECT_EQ(root.numChildren(), 0);
    stage.collectGarbage();
}

TEST_F(DisplayTest, MovingAnObjectWithABodyTellsTheBody) {
    Rect* r = root.add<Rect>(1, 1);
    FakeBody body;
    r->attachBody(&body);
    r->setX(1);
    r->setY(2);
    r->setPosition(3, 4);
    r->setRotation(45);
    r->setScale(2, 2);
    r->setAlpha(3);
    // The four are x, y, position and rotation. Scale and alpha do not notify the body. Alpha is
    // clamped to 0..1, so 3 reads back as 1 and -1 as 0.
    EXPECT_EQ(body.moved, 4);
    EXPECT_FLOAT_EQ(r->alpha(), 1);
    r->setAlpha(-1);
    EXPECT_FLOAT_EQ(r->alpha(), 0);
    r->attachBody(nullptr);  // the fake body goes before the tree
}

// ---- hit testing ----

TEST_F(DisplayTest, ObjectsAtListsTopmostFirst) {
    // The listener returns false on purpose: having one is enough to be listed, and its answer
    // plays no part in the search.
    auto listen = [](DisplayObject* o) {
        o->setTouchListener([](const TouchEvent&) { return false; });
    };
    Group* back = root.newGroup();
    Rect* low = back->add<Rect>(100, 100);
    Rect* high = back->add<Rect>(100, 100);
    Rect* silent = back->add<Rect>(100, 100);  // no listener: never listed
    (void)silent;
    Rect* front = root.add<Rect>(100, 100);
    Rect* over = stage.overlay().add<Rect>(100, 100);
    Rect* elsewhere = root.add<Rect>(10, 10);
    elsewhere->setPosition(300, 300);
    for (DisplayObject* o :
         {static_cast<DisplayObject*>(back), static_cast<DisplayObject*>(low),
          static_cast<DisplayObject*>(high), static_cast<DisplayObject*>(front),
          static_cast<DisplayObject*>(over), static_cast<DisplayObject*>(elsewhere)})
        listen(o);

    std::vector<DisplayObject*> hits;
    stage.objectsAt({10, 10}, false, hits);
    // The overlay comes before the root, later siblings before earlier ones, and a group after its
    // children, since they are drawn on top of it.
    EXPECT_EQ(hits, (std::vector<DisplayObject*>{over, front, high, low, back}));

    // The same vector is passed again, and the call replaces its contents: the five earlier hits
    // must be gone.
    stage.objectsAt({10, 10}, true, hits);  // nobody listens to taps
    EXPECT_TRUE(hits.empty());

    high->setVisible(false);
    front->setAlpha(0);
    over->setAlpha(0);
    // An object with alpha 0 normally takes no touches. This flag makes the overlay's one
    // touchable again, while the equally transparent front one drops out.
    over->setHitTestable(true);
    stage.objectsAt({10, 10}, false, hits);
    EXPECT_EQ(hits, (std::vector<DisplayObject*>{over, low, back}));

    back->setVisible(false);  // hides its whole subtree
    stage.objectsAt({10, 10}, false, hits);
    EXPECT_EQ(hits, (std::vector<DisplayObject*>{over}));

    stage.objectsAt({300, 300}, false, hits);
    EXPECT_EQ(hits, (std::vector<DisplayObject*>{elsewhere}));
    // A zero scale leaves the object no area and its matrix no inverse, so the search has to pass
    // over it instead of mapping the point back.
    elsewhere->setScale(0, 1);  // squashed flat: nothing left to touch
    stage.objectsAt({300, 300}, false, hits);
    EXPECT_TRUE(hits.empty());
    stage.objectsAt({0, 0}, false, hits);
    EXPECT_EQ(hits, (std::vector<DisplayObject*>{over}));
}

TEST_F(DisplayTest, ObjectsAtFollowsTransformsAndTapListeners) {
    Group* g = root.newGroup();
    g->setPosition(200, 200);
    g->setRotation(90);
    g->setScale(2, 2);
    Rect* r = g->add<Rect>(20, 10);
    r->setAnchor(0, 0);
    r->setTapListener([](const TapEvent&) { return true; });
    // Local (0..20, 0..10) turns to content x 180..200, y 200..240.
    std::vector<DisplayObject*> hits;
    // Mapped back, (190,230) is local (15,5) and inside the rectangle, while (210,230) is (15,-5),
    // just above its top edge. The group is hit as well but has no tap listener, so it is not
    // listed.
    stage.objectsAt({190, 230}, true, hits);
    EXPECT_EQ(hits, (std::vector<DisplayObject*>{r}));
    stage.objectsAt({210, 230}, true, hits);
    EXPECT_TRUE(hits.empty());
}

TEST_F(DisplayTest, AClipGroupShowsAndTakesTouchesOnlyInsideItsWindow) {
    auto* window = root.add<ClipGroup>(100.f, 50.f);
    window->setPosition(200, 200);
    Rect* tall = window->add<Rect>(80.f, 300.f);  // reaches far below the window
    tall->setAnchor(0, 0);
    // In content the child covers 210..290 by 100..400, while the window shows 200..300 by
    // 200..250. Both outside points lie on the child, one above the window and one below it, so
    // only the clipping can reject them.
    tall->setPosition(10, -100);
    tall->setTouchListener([](const TouchEvent&) { return false; });

    std::vector<DisplayObject*> hits;
    stage.objectsAt({250, 220}, false, hits);
    EXPECT_EQ(hits, std::vector<DisplayObject*>{tall});
    for (Vec2 outside : {Vec2{250, 190}, Vec2{250, 260}}) {
        stage.objectsAt(outside, false, hits);
        EXPECT_TRUE(hits.empty()) << outside.x << "," << outside.y;
    }
    // Only the part that shows counts in the bounds.
    expectBounds(window->contentBounds(), 210, 200, 290, 250);
}

// ---- letterbox ----

TEST_F(DisplayTest, LetterboxMaths) {
    struct Case {
        int w, h;
        float scale, visibleW, visibleH, originX, originY;
    };
    // The scale is the smaller of width/540 and height/960, so the whole content area fits and the
    // longer side shows extra. For 1200 by 1920 it is 2, the visible width is 600, and the extra
    // 60 is split evenly, which puts the left edge at -30.
    for (Case c : {Case{540, 960, 1, 540, 960, 0, 0}, Case{1080, 1920, 2, 540, 960, 0, 0},
                   Case{1200, 1920, 2, 600, 960, -30, 0},
                   Case{1920, 1080, 1.125f, 1706.667f, 960, -583.333f, 0},
                   Case{540, 1200, 1, 540, 1200, 0, -120}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        stage.setWindowSize(c.w, c.h);
        EXPECT_NEAR(stage.scale(), c.scale, 1e-4);
        EXPECT_NEAR(stage.visibleWidth(), c.visibleW, 1e-2);
        EXPECT_NEAR(stage.visibleHeight(), c.visibleH, 1e-2);
        EXPECT_NEAR(stage.screenOriginX(), c.originX, 1e-2);
        EXPECT_NEAR(stage.screenOriginY(), c.originY, 1e-2);
        expectNear(stage.windowToContent(0, 0), {c.originX, c.originY});
        // The middle of the window is the middle of the 540 by 960 content area whatever the
        // window's shape.
        expectNear(stage.windowToContent(c.w / 2.0f, c.h / 2.0f), {270, 480});
        Affine toWindow = stage.contentToWindow();
        expectNear(toWindow.apply({270, 480}), {c.w / 2.0f, c.h / 2.0f});
        // An arbitrary pixel sent there and back shows that the two mappings undo each other.
        Vec2 p = stage.windowToContent(17, 33);
        expectNear(toWindow.apply(p), {17, 33});
    }
}

// ---- sprites ----

class SpriteTest : public DisplayTest {
  protected:
    // Must be declared before the sprite, whose sequences use it. Frames 1 to 8 are 10 by 20 each;
    // frame 9 is trimmed to 30 by 20 from an original 40 by 50, so its size tells the two kinds
    // apart.
    std::shared_ptr<ImageSheet> sheet = solidSheet(80, 40, [] {
        std::vector<SheetFrame> frames;
        for (int i = 0; i < 8; ++i) frames.push_back(plainFrame(i * 10, 0, 10, 20));
        SheetFrame big = plainFrame(0, 20, 30, 20);
        big.trimmed = true;
        big.sourceWidth = 40, big.sourceHeight = 50;
        frames.push_back(big);
        return frames;
    }());
    // 100 ms a frame: three game frames each.
    Sprite* sprite = root.add<Sprite>(std::vector<SpriteSequence>{
        {"loop", sheet, 1, 4, 400, 0},
        {"once", sheet, 5, 4, 400, 1},
        {"twice", sheet, 5, 4, 400, 2},
        {"still", sheet, 9, 1, 0, 1},
    });
    // Moves the clock and nothing else. A sprite has to work out its frame from the time that has
    // passed since it was started.
    void advance(int frames) {
        for (int i = 0; i < frames; ++i) clock.advance();
    }
};

TEST_F(SpriteTest, FramesFollowTheGameClock) {
    struct Case {
        const char* sequence;
        int gameFrames;  // since play()
        int frame;
        bool playing;
    };
    // Frame numbers count within the sequence, so "once" reports 1 to 4 though it starts at sheet
    // frame 5. After 40 game frames "loop" is at 1333 ms, which is 133 ms into its fourth round
    // and so frame 2. A finite sequence stops on its last frame: "twice" ends at 800 ms, after 24
    // game frames.
    for (Case c :
         {Case{"loop", 0, 1, true}, Case{"loop", 2, 1, true}, Case{"loop", 3, 2, true},
          Case{"loop", 9, 4, true}, Case{"loop", 11, 4, true}, Case{"loop", 12, 1, true},
          Case{"loop", 40, 2, true}, Case{"once", 11, 4, true}, Case{"once", 12, 4, false},
          Case{"once", 100, 4, false}, Case{"twice", 12, 1, true}, Case{"twice", 23, 4, true},
          Case{"twice", 24, 4, false}, Case{"still", 0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.sequence << " after " << c.gameFrames);
        // The sprite is reused from case to case, so selecting the sequence again must also wipe
        // the time left over from the case before.
        advance(5);  // start at an arbitrary time
        sprite->setSequence(c.sequence);
        sprite->play();
        advance(c.gameFrames);
        EXPECT_EQ(sprite->frame(), c.frame);
        EXPECT_EQ(sprite->isPlaying(), c.playing);
    }
}

TEST_F(SpriteTest, PausePlayAndSetFrame) {
    EXPECT_EQ(sprite->sequence(), "loop");
    EXPECT_FALSE(sprite->isPlaying());
    advance(10);
    EXPECT_EQ(sprite->frame(), 1);  // not started yet

    sprite->play();
    advance(4);
    EXPECT_EQ(sprite->frame(), 2);
    sprite->pause();
    advance(30);
    EXPECT_EQ(sprite->frame(), 2);
    EXPECT_FALSE(sprite->isPlaying());
    sprite->play();  // resumes where it was: 133 ms + 167 ms
    advance(5);
    EXPECT_EQ(sprite->frame(), 4);

    sprite->setFrame(3);
    EXPECT_FALSE(sprite->isPlaying());
    EXPECT_EQ(sprite->frame(), 3);
    advance(9);
    EXPECT_EQ(sprite->frame(), 3);
    // Playing goes on from the start of the chosen frame: frame 3 begins at 200 ms, and three game
    // frames later it is 300 ms and frame 4.
    sprite->play();
    advance(3);
    EXPECT_EQ(sprite->frame(), 4);
    sprite->setFrame(99);
    EXPECT_EQ(sprite->frame(), 4);
}

TEST_F(SpriteTest, ARunOutOnceSequenceRestartsOnPlay) {
    sprite->setSequence("once");
    sprite->play();
    // Twenty game frames are about 667 ms, well past the 400 ms the sequence lasts. Playing again
    // then starts from zero instead of staying at the end.
    advance(20);
    EXPECT_FALSE(sprite->isPlaying());
    EXPECT_EQ(sprite->frame(), 4);
    sprite->play();
    EXPECT_TRUE(sprite->isPlaying());
    EXPECT_EQ(sprite->frame(), 1);
    advance(3);
    EXPECT_EQ(sprite->frame(), 2);

    // Selecting a sequence pauses on its first frame, even the one already shown.
    sprite->setSequence("once");
    EXPECT_FALSE(sprite->isPlaying());
    EXPECT_EQ(sprite->frame(), 1);
    // An unknown name leaves the current sequence in place.
    sprite->setSequence("no such sequence");
    EXPECT_EQ(sprite->sequence(), "once");
}

TEST_F(SpriteTest, SizeFollowsTheSequenceFrames) {
    EXPECT_FLOAT_EQ(sprite->width(), 10);
    EXPECT_FLOAT_EQ(sprite->height(), 20);
    sprite->setSequence("still");
    EXPECT_FLOAT_EQ(sprite->width(), 40);  // trimmed frame: untrimmed size
    EXPECT_FLOAT_EQ(sprite->height(), 50);
    // A single frame with no duration has nothing to run through, so the sprite does not count as
    // playing even after play.
    sprite->play();
    EXPECT_FALSE(sprite->isPlaying());
}

TEST_F(SpriteTest, TwoSpritesOverOneSheetAreIndependent) {
    Sprite* other = root.add<Sprite>(std::vector<SpriteSequence>{{"loop", sheet, 1, 4, 400, 0}});
    sprite->play();
    advance(3);
    other->play();
    // Each sprite keeps its own start time on the shared clock: the first is 200 ms in and the
    // second only 100 ms.
    advance(3);
    EXPECT_EQ(sprite->frame(), 3);
    EXPECT_EQ(other->frame(), 2);
}

// ---- dump ----

TEST_F(DisplayTest, DumpDescribesEachType) {
    auto sheet = solidSheet(64, 32, {plainFrame(0, 0, 32, 32, "button"), plainFrame(32, 0, 32, 32)},
                            "img/test.png");
    Group* g = root.newGroup();
    g->setName("panel");
    // Numbers are dumped to three decimals, so this x comes out as 100.0 and the alpha below as
    // 0.333.
    g->setPosition(100.00049f, 200);
    Image* named = g->add<Image>(sheet, 1);
    named->setName("btn");
    named->setAlpha(0.3333333f);
    g->add<Image>(sheet, 2)->setVisible(false);
    Sprite* s = g->add<Sprite>(std::vector<SpriteSequence>{{"anim", sheet, 1, 2, 100, 0}});
    s->setFrame(2);
    g->add<Text>(TextOptions{.text = "Hi"});

    nlohmann::json d = dumpObject(*g);
    EXPECT_EQ(d["type"], "group");
    EXPECT_EQ(d["name"], "panel");
    EXPECT_EQ(d["x"], 100.0);
    // Must hold before the children are indexed. Hidden objects count too: the dump lists them
    // with visible set to false.
    ASSERT_EQ(d["children"].size(), 4u);
    const nlohmann::json& image = d["children"][0];
    EXPECT_EQ(image["type"], "image");
    EXPECT_EQ(image["name"], "btn");
    EXPECT_EQ(image["sheet"], "img/test.png");
    EXPECT_EQ(image["frame"], "button");
    EXPECT_EQ(image["alpha"], 0.333);
    // The bounds are in content coordinates: a 32 by 32 image centred on the group's (100,200)
    // covers 84..116 by 184..216.
    EXPECT_EQ(image["bounds"], nlohmann::json({84.0, 184.0, 116.0, 216.0}));
    EXPECT_EQ(image["visible"], true);
    // A frame without a name in the sheet is given by its number instead.
    EXPECT_EQ(d["children"][1]["frame"], 2);
    EXPECT_EQ(d["children"][1]["visible"], false);
    const nlohmann::json& sprite = d["children"][2];
    EXPECT_EQ(sprite["type"], "sprite");
    EXPECT_EQ(sprite["sequence"], "anim");
    EXPECT_EQ(sprite["frameIndex"], 2);
    EXPECT_EQ(sprite["playing"], false);
    const nlohmann::json& text = d["children"][3];
    EXPECT_EQ(text["type"], "text");
    EXPECT_EQ(text["text"], "Hi");
    EXPECT_EQ(text["font"], "DejaVuSans-Bold");
    EXPECT_FALSE(text.contains("children"));
    EXPECT_EQ(dumpObject(*g).dump(), d.dump());  // stable

    nlohmann::json empty = dumpObject(*root.newGroup());
    // Empty bounds are written as four zeros, so the dump keeps the same shape for an empty group.
    EXPECT_EQ(empty["bounds"], nlohmann::json({0.0, 0.0, 0.0, 0.0}));
    EXPECT_TRUE(empty["children"].empty());
}

// The size check at start-up reads only a picture's header: a PNG or JPEG cut short after it still
// gives its size; anything else gives nothing.
TEST(ImageSheetSize, ComesFromThePngOrJpegHeaderAlone) {
    test_util::TempDir temp;
    const std::filesystem::path dir = temp.path();
    // The sides differ, so a reader that swaps width and height is caught.
    SDL_Surface* small = SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(small, nullptr);
    ASSERT_EQ(IMG_SavePNG(small, (dir / "small.png").c_str()), 0);
    ASSERT_EQ(IMG_SaveJPG(small, (dir / "small.jpg").c_str(), 90), 0);
    SDL_FreeSurface(small);
    auto bytes = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // The stream is a temporary and closes at the end of the statement, so the bytes are on file
    // before anything reads them.
    auto write = [&dir](const char* name, const std::string& content) {
        std::ofstream(dir / name, std::ios::binary) << content;
    };
    // A PNG starts with an 8-byte signature and a 25-byte header chunk, 33 bytes together. The
    // width ends at byte 20 and the height follows it, so the 20-byte copy has a width but no
    // height and must give nothing.
    write("header.png", bytes(dir / "small.png").substr(0, 33));
    write("short.png", bytes(dir / "small.png").substr(0, 20));
    write("text.png", "{\"sheet\": ");
    write("short.jpg", bytes(dir / "small.jpg").substr(0, 4));

    using Size = std::optional<std::pair<int, int>>;
    const struct {
        const char* file;
        Size size;
    } cases[] = {
        {"small.png", std::pair{3, 2}},  {"small.jpg", std::pair{3, 2}},
        {"header.png", std::pair{3, 2}}, {"short.png", std::nullopt},
        {"text.png", std::nullopt},      {"short.jpg", std::nullopt},
        {"missing.png", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageSheet::readSize((dir / c.file).string()), c.size) << c.file;
    }
}

// The game decodes its PNG sheets itself: the pixels are byte for byte those of SDL_image, for the
// true-colour sheets and for the one with a palette, and a picture broken after its header gives
// nothing.
TEST(ImageSheetLoad, GivesSdlImagesPixelsAndNothingForABrokenPicture) {
    for (const char* file :
         {"img/menuImage.png", "img/highscore_scrollbar_front.png", "img/game_background.jpg"}) {
        SCOPED_TRACE(file);
        const std::string path = std::string(TUMBLET_RES_DIR) + "/" + file;
        auto sheet = ImageSheet::load(path, file, {});
        ASSERT_NE(sheet, nullptr);
        SDL_Surface* decoded = IMG_Load(path.c_str());
        ASSERT_NE(decoded, nullptr);
        SDL_Surface* expected = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(decoded);
        ASSERT_NE(expected, nullptr);
        // This surface still belongs to the sheet; only the converted copy is freed at the end.
        const SDL_Surface* got = sheet->surface();
        ASSERT_EQ(got->format->format, SDL_PIXELFORMAT_RGBA32);
        ASSERT_EQ(got->w, expected->w);
        ASSERT_EQ(got->h, expected->h);
        bool same = true;
        // Rows are compared one at a time because each surface has its own pitch and may pad its
        // rows. Only the four bytes of each pixel count.
        for (int y = 0; y < got->h && same; ++y) {
            same = std::memcmp(static_cast<const char*>(got->pixels) + y * got->pitch,
                               static_cast<const char*>(expected->pixels) + y * expected->pitch,
                               static_cast<size_t>(got->w) * 4) == 0;
        }
        EXPECT_TRUE(same);
        SDL_FreeSurface(expected);
    }

    test_util::TempDir temp;
    const std::filesystem::path broken = temp.path() / "broken.png";
    std::ifstream in(std::string(TUMBLET_RES_DIR) + "/img/dimmer.png", std::ios::binary);
    std::string header(33, '\0');  // the signature and the header chunk
    in.read(header.data(), 33);
    // The header is intact and promises a picture, but text follows where the next chunk should
    // start. Loading has to notice this while decoding and return null.
    std::ofstream(broken, std::ios::binary) << header << "not pixels";
    EXPECT_EQ(ImageSheet::load(broken.string(), "broken", {}), nullptr);
}

}  // namespace
}  // namespace engine
