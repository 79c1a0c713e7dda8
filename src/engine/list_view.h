// A scrolling list of rows, each a group of its own height, stacked top to bottom inside a window
// of the list's size. A finger drags the rows and flings them on; they stop dead at either end
// (no bounce). Only rows inside the window exist: a row is drawn (its group made and handed to the
// owner's renderer) each time it comes into view and released (its group removed) when it
// leaves, so the cost of a frame does not grow with the number of rows. A scroll bar cut from a
// sheet of three frames (top, middle, bottom) shows where the window is.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/display.h"
#include "engine/input.h"
#include "engine/timers.h"

namespace engine {

class App;

struct ListViewOptions {
    float width = 0, height = 0;
    float x = 0, y = 0;  // the list's centre in its parent's units
    // Room above the first row and below the last, for rows that draw beyond their own top.
    float inset = 0;
    // Frames 1 to 3: the bar's top, its middle (stretched) and its bottom. No bar without it.
    std::shared_ptr<ImageSheet> scrollBar;
};

class ListView {
  public:
    // Fills a row's group, which stands at the row's top-left corner, the moment the row comes
    // into view.
    using RowRenderer = std::function<void(int index, Group& row)>;
    // Told just before a row's group goes (it left the view, or the rows were deleted).
    using RowReleaser = std::function<void(int index)>;

    // Fingers stop steering after this long without moving: lifting the finger then flings nothing.
    static constexpr double kFlingWindowMs = 100;
    static constexpr float kFlingDecayPerFrame = 0.95f;
    static constexpr float kMostFlingSpeed = 6000;  // units per second
    static constexpr float kLeastFlingSpeed = 15;
    // A row with less than this much of it inside the window is not shown.
    static constexpr float kLeastShownHeight = 6;

    ListView(App& app, Group& parent, ListViewOptions options, RowRenderer render,
             RowReleaser release = {});
    ~ListView();  // removes the list and every row, telling the releaser of none
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    // Appends a row at the bottom; its index.
    int insertRow(float height);
    void deleteAllRows();

    int rowCount() const { return static_cast<int>(tops_.size()) - 1; }
    // The room a row has left of the scroll bar.
    float rowWidth() const { return options_.width - barWidth_; }
    float contentHeight() const { return tops_.back() + options_.inset; }
    // How far the rows have moved up: 0 at the top, at most contentHeight() - the list's height.
    float scrollOffset() const { return offset_; }
    void scrollToOffset(float offset);  // clamped; stops a fling
    bool flinging() const { return velocity_ != 0; }

    // The rows drawn now: [firstShown, endShown).
    int firstShown() const { return first_; }
    int endShown() const { return end_; }
    Group* rowGroup(int index) const;  // nullptr unless drawn

    Group& view() { return *view_; }

  private:
    bool onTouch(const TouchEvent& e);
    void onFrame();
    void moveTo(float offset);
    void refresh();
    void hideSlivers();
    void draw(int index);
    void release(int index);
    void placeScrollBar();
    float maxOffset() const;

    App& app_;
    ListViewOptions options_;
    RowRenderer render_;
    RowReleaser release_;
    Group* view_ = nullptr;
    ClipGroup* window_ = nullptr;
    Group* content_ = nullptr;
    Group* bar_ = nullptr;
    Image *barTop_ = nullptr, *barMiddle_ = nullptr, *barBottom_ = nullptr;
    float barWidth_ = 0;
    std::vector<float> tops_;   // row i spans tops_[i] to tops_[i + 1]
    std::vector<Group*> rows_;  // drawn rows; nullptr for the others
    int first_ = 0, end_ = 0;
    float offset_ = 0;
    // The finger that drags, and what the fling is worked out from.
    int touchId_ = -1;
    float grabOffset_ = 0;
    float lastY_ = 0;
    double lastMoveMs_ = 0;
    float velocity_ = 0;  // units per second the rows move up
    Subscription frameListener_;
};

}  // namespace engine
