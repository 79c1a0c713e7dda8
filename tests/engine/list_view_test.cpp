#include "engine/list_view.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "engine/app.h"

namespace engine {
namespace {

constexpr float kWidth = 200, kHeight = 300, kRow = 100;

std::shared_ptr<ImageSheet> barSheet() {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 20, 60, 32, SDL_PIXELFORMAT_RGBA32);
    std::vector<SheetFrame> frames(3);
    // Three frames of 20 by 20, one below the other, at y 0, 20 and 40 of the 20 by 60 surface.
    for (int i = 0; i < 3; ++i) frames[i] = SheetFrame{0, 20 * i, 20, 20};
    return ImageSheet::fromSurface(s, "bar.png", frames);
}

// A 200 x 300 list whose top-left corner is at (100, 100), and a log of its owner's calls.
class ListViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        AppConfig config;
        config.headless = true;
        config.documentsDir = dir.path();
        config.temporaryDir = dir.path() / "tmp";
        config.resourceDir = dir.path();
        app = std::make_unique<App>(config);
        ASSERT_TRUE(app->init());
        // The last two numbers are the centre of the list: 200 less half of 200, and 250 less half
        // of 300, put the corner at (100, 100).
        ListViewOptions options{kWidth, kHeight, 200, 250};
        options.scrollBar = barSheet();
        list = std::make_unique<ListView>(
            *app, app->stage().root(), options,
            [this](int i, Group& row) {
                log.push_back("draw " + std::to_string(i));
                row.add<Rect>(kWidth, kRow)->setAnchor(0, 0);
            },
            [this](int i) { log.push_back("release " + std::to_string(i)); });
    }
    void rows(int n, float height = kRow) {
        for (int i = 0; i < n; ++i) list->insertRow(height);
    }
    // A row outside the window has no group, so rowGroup() is null for it.
    std::vector<int> shown() const {
        std::vector<int> out;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->rowGroup(i)) out.push_back(i);
        return out;
    }
    // A drag of the first finger at x 200 through the given heights, one a frame.
    void drag(std::vector<float> ys, bool lift = true) {
        // Needs at least one height. The frames run between the moves give the finger its speed;
        // none runs between the last move and the lift, so the finger is still moving when it lets
        // go.
        app->injectTouch(0, TouchPhase::began, 200, ys.front());
        for (size_t i = 1; i < ys.size(); ++i) {
            app->runFrame();
            app->injectTouch(0, TouchPhase::moved, 200, ys[i]);
        }
        if (lift) app->injectTouch(0, TouchPhase::ended, 200, ys.back());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) app->runFrame();
    }

    test_util::TempDir dir;
    std::unique_ptr<App> app;
    // Declared after the app it works on, so it is destroyed before it.
    std::unique_ptr<ListView> list;
    std::vector<std::string> log;
};

TEST_F(ListViewTest, OnlyRowsInViewAreDrawnAndEachIsReleasedWhenItLeaves) {
    rows(100);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(log, (std::vector<std::string>{"draw 0", "draw 1", "draw 2"}));
    log.clear();

    list->scrollToOffset(250);  // rows 2 to 5 overlap 250..550
    EXPECT_EQ(shown(), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"release 0", "release 1", "draw 3", "draw 4", "draw 5"}));
    // Row 3 starts 300 down the content. With the window's top at 100 and an offset of 250, that
    // puts it at 150.
    EXPECT_EQ(list->rowGroup(3)->contentBounds().yMin, 100 + 300 - 250);
    // Rows are counted from 0, but their names from 1.
    EXPECT_EQ(list->rowGroup(3)->name(), "row4");
    log.clear();

    list->scrollToOffset(0);  // back again: drawn anew
    EXPECT_EQ(shown(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(
        log, (std::vector<std::string>{"release 3", "release 4", "release 5", "draw 0", "draw 1"}));
    log.clear();

    list->deleteAllRows();
    EXPECT_EQ(list->rowCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"release 0", "release 1", "release 2"}));
    // The list can be filled again after it was emptied, and numbering restarts at 0.
    rows(1);
    EXPECT_EQ(shown(), (std::vector<int>{0}));
}

TEST_F(ListViewTest, RowsOfMixedHeightsAndAShortList) {
    // The rows start at 0, 50, 300 and 310 and end at 350. With the offset at 50 the first row
    // ends exactly at the window's top, so it no longer counts as shown.
    for (float h : {50.f, 250.f, 10.f, 40.f}) list->insertRow(h);
    EXPECT_EQ(shown(), (std::vector<int>{0, 1}));  // the third starts at the bottom edge
    list->scrollToOffset(1000);                    // 350 tall: the window moves 50 at most
    EXPECT_EQ(list->scrollOffset(), 50);
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3}));
}

TEST_F(ListViewTest, ADragMovesTheRowsWithTheFingerAndStopsDeadAtEitherEnd) {
    rows(10);  // 1,000 tall: offsets 0 to 700
    // The finger goes up from 350 to 200 and the content follows it by the same 150.
    drag({350, 300, 250, 200}, false);
    EXPECT_EQ(list->scrollOffset(), 150);
    app->injectTouch(0, TouchPhase::moved, 200, 900);  // pulled down past the top
    EXPECT_EQ(list->scrollOffset(), 0);
    app->injectTouch(0, TouchPhase::moved, 200, -1000);  // and up past the end
    EXPECT_EQ(list->scrollOffset(), 700);
    frames(10);  // held still, then let go: no fling
    app->injectTouch(0, TouchPhase::ended, 200, -1000);
    frames(5);
    EXPECT_EQ(list->scrollOffset(), 700);
    EXPECT_FALSE(list->flinging());
}

TEST_F(ListViewTest, AFlingCarriesOnSlowingDownAndStopsAtTheEnd) {
    rows(100);
    drag({380, 360, 340, 320});  // 20 units a frame: 600 a second
    const float released = list->scrollOffset();
    // From 380 to 320 is 60 units, so the drag alone accounts for the offset at the release.
    EXPECT_EQ(released, 60);
    ASSERT_TRUE(list->flinging());
    frames(1);
    const float first = list->scrollOffset() - released;
    EXPECT_NEAR(first, 20, 0.5);
    frames(1);
    // The first frame after the release carries on at about the 20 units of the drag, and the
    // second must already be shorter.
    EXPECT_LT(list->scrollOffset() - released - first, first);  // slowing down
    frames(300);
    EXPECT_FALSE(list->flinging());
    const float rest = list->scrollOffset();
    EXPECT_GT(rest, 300);
    EXPECT_LT(rest, 700);

    // A strong fling near the end stops at it, without going past and back.
    list->scrollToOffset(list->contentHeight() - kHeight - 200);
    drag({380, 300, 220, 140});
    float previous = list->scrollOffset();
    for (int i = 0; i < 60; ++i) {
        app->runFrame();
        // The offset may stand still but not go back, which would show as a bounce at the end.
        EXPECT_GE(list->scrollOffset(), previous);
        previous = list->scrollOffset();
    }
    EXPECT_EQ(list->scrollOffset(), list->contentHeight() - kHeight);
    EXPECT_FALSE(list->flinging());

    // A touch stops a fling at once.
    list->scrollToOffset(0);
    drag({380, 300, 220, 140});
    app->injectTouch(0, TouchPhase::began, 200, 200);
    const float held = list->scrollOffset();
    frames(3);
    EXPECT_EQ(list->scrollOffset(), held);
}

TEST_F(ListViewTest, TouchesOutsideTheWindowAreNotTheLists) {
    rows(10);
    app->injectTouch(0, TouchPhase::began, 200, 450);  // below the window
    app->runFrame();
    // The window covers 100 to 400 from top to bottom. This point is inside, but the touch began
    // at 450, and that decides whom it belongs to.
    app->injectTouch(0, TouchPhase::moved, 200, 200);
    app->injectTouch(0, TouchPhase::ended, 200, 200);
    EXPECT_EQ(list->scrollOffset(), 0);
}

TEST_F(ListViewTest, TheScrollBarShowsWhereTheWindowIs) {
    const Group* bar = nullptr;
    for (int i = 0; i < list->view().numChildren(); ++i)
        if (list->view().child(i)->name() == "scrollBar")
            bar = static_cast<const Group*>(list->view().child(i));
    ASSERT_NE(bar, nullptr);
    // Two rows are 200 tall, less than the window's 300.
    rows(2);
    EXPECT_FALSE(bar->visible());  // everything fits
    rows(4);                       // 600 tall: the bar is half the window
    ASSERT_TRUE(bar->visible());
    Bounds b = bar->contentBounds();
    // The bar is 20 wide, like its frames, and sits against the right edge at 300. Its height is
    // the share of the content in view: 300 of 600, so 150 of the window's 300, from 100 to 250.
    EXPECT_FLOAT_EQ(b.xMin, 280);
    EXPECT_FLOAT_EQ(b.xMax, 300);
    EXPECT_FLOAT_EQ(b.yMin, 100);
    EXPECT_FLOAT_EQ(b.yMax, 250);
    // The largest offset for 600 of content, so the bar ends at the window's bottom edge, 400.
    list->scrollToOffset(300);
    b = bar->contentBounds();
    EXPECT_FLOAT_EQ(b.yMin, 250);
    EXPECT_FLOAT_EQ(b.yMax, 400);
    // A thousand rows would leave a bar less than one unit high by its share. It stops shrinking
    // at 40, the two end frames of 20.
    rows(994);  // very long: the bar keeps its two ends
    b = bar->contentBounds();
    EXPECT_FLOAT_EQ(b.height(), 40);
}

// A row scrolled all but out of the window would show only the border of its picture, a line
// along the list's edge; it is not shown until more of it comes into view.
TEST_F(ListViewTest, ARowWithOnlyASliverInViewIsNotShown) {
    rows(10);
    struct Case {
        float offset;
        int row;
        bool visible;
    };
    const Case cases[] = {
        {97, 0, false},                    // 3 units of row 0 left at the top edge
        {94, 0, true},                     // 6 units: a row's edge, not a line
        {0, 0, true},   {3, 3, false},     // row 3 shows 3 units at the bottom edge
        {6, 3, true},   {1.5f, 3, false},  // a fraction of a unit
    };
    for (const Case& c : cases) {
        list->scrollToOffset(c.offset);
        Group* row = list->rowGroup(c.row);
        ASSERT_NE(row, nullptr) << "offset " << c.offset;
        EXPECT_EQ(row->visible(), c.visible) << "offset " << c.offset << " row " << c.row;
    }
}

TEST_F(ListViewTest, DestroyingTheListRemovesItsView) {
    rows(5);
    // Taken before the list goes, and looked at before another frame runs, while the removed view
    // can still be read.
    Group* view = &list->view();
    list.reset();
    EXPECT_TRUE(view->isRemoved());
    EXPECT_TRUE(log.back() == "draw 2") << "no release calls once the owner is going";
    // The app must go on running frames without the list.
    frames(2);
}

}  // namespace
}  // namespace engine
