/*
 * Keeps a running table of row tops and, from the scroll offset, works out which rows need a group
 * at the moment. Drags, flings, jumps and clearing the list change the offset through moveTo,
 * which shifts the content, then has refresh release the rows that left and draw those that
 * arrived, then places the bar. Touch events set the velocity, and the frame listener spends it
 * once no finger steers. Callbacks into the owner run in the middle of refresh, before the shown
 * range is updated.
 */
#include "engine/list_view.h"

#include <algorithm>
#include <cmath>

#include "engine/app.h"
#include "engine/clock.h"

namespace engine {

namespace {

constexpr int kBarTop = 1, kBarMiddle = 2, kBarBottom = 3;

}  // namespace

ListView::ListView(App& app, Group& parent, ListViewOptions options, RowRenderer render,
                   RowReleaser release)
    : app_(app),
      options_(std::move(options)),
      render_(std::move(render)),
      release_(std::move(release)),
      tops_{options_.inset} {
    const float w = options_.width, h = options_.height;
    view_ = parent.newGroup();
    // The options give the centre, but children are laid out from the top-left corner: x 160 with
    // width 300 puts the left edge at 10.
    view_->setPosition(options_.x - w / 2, options_.y - h / 2);
    window_ = view_->add<ClipGroup>(w, h);
    // Takes the touches that no row claims; it draws nothing.
    auto* grip = window_->add<Rect>(w, h);
    grip->setAnchor(0, 0);
    grip->setFill({0, 0, 0, 0});
    grip->setHitTestable(true);
    grip->setTouchListener([this](const TouchEvent& e) { return onTouch(e); });
    content_ = window_->newGroup();

    const auto& sheet = options_.scrollBar;
    if (sheet && sheet->hasFrame(kBarBottom)) {
        bar_ = view_->newGroup();
        bar_->setName("scrollBar");
        // Rows give up this width even while the bar is hidden, so rowWidth() does not change when
        // the content outgrows the window.
        barWidth_ = static_cast<float>(sheet->frame(kBarTop).shownWidth());
        bar_->setX(w - barWidth_);
        auto cap = [&](int frame) {
            auto* image = bar_->add<Image>(sheet, frame);
            image->setAnchor(0, 0);
            return image;
        };
        barTop_ = cap(kBarTop);
        barMiddle_ = cap(kBarMiddle);
        barBottom_ = cap(kBarBottom);
        placeScrollBar();
    }
    frameListener_ = app_.frameListeners().add([this] { onFrame(); });
}

ListView::~ListView() {
    frameListener_.reset();
    view_->removeSelf();  // a finger's focus on it is forgotten with it
}

int ListView::insertRow(float height) {
    // tops_ holds one entry more than there are rows, the last being the bottom of the last row.
    // With an inset of 10, rows of 50 and 30 make it 10, 60, 90, and contentHeight() is 100. A
    // negative height counts as 0, which keeps the table sorted for the searches in refresh.
    tops_.push_back(tops_.back() + std::max(height, 0.f));
    rows_.push_back(nullptr);
    refresh();
    placeScrollBar();
    return rowCount() - 1;
}

void ListView::deleteAllRows() {
    for (int i = first_; i < end_; ++i) release(i);
    // The range must be empty before moveTo runs refresh, which would otherwise index into the
    // cleared rows_.
    first_ = end_ = 0;
    tops_.assign(1, options_.inset);
    rows_.clear();
    velocity_ = 0;
    moveTo(0);
}

Group* ListView::rowGroup(int index) const {
    return index >= 0 && index < rowCount() ? rows_[index] : nullptr;
}

void ListView::scrollToOffset(float offset) {
    velocity_ = 0;
    moveTo(offset);
}

float ListView::maxOffset() const {
    // Never below 0, so that the clamp in moveTo has a valid range when the content is shorter
    // than the window.
    return std::max(0.f, contentHeight() - options_.height);
}

bool ListView::onTouch(const TouchEvent& e) {
    const double now = app_.nowMs();
    switch (e.phase) {
        case TouchPhase::began:
            if (touchId_ >= 0) return true;  // one finger steers at a time
            touchId_ = e.id;
            app_.input().setFocus(e.target, e.id);
            velocity_ = 0;
            grabOffset_ = offset_;
            lastY_ = e.y;
            lastMoveMs_ = now;
            return true;
        case TouchPhase::moved: {
            if (e.id != touchId_) return true;
            // Measured from where the touch began, not from the last move, so the rows stay under
            // the finger: 30 units up from a grab at 100 gives 130.
            moveTo(grabOffset_ - (e.y - e.yStart));
            const double dt = now - lastMoveMs_;
            if (dt > 0) {
                // The finger's speed, smoothed over its last moves.
                const float speed = static_cast<float>((lastY_ - e.y) * 1000.0 / dt);
                // The first speed is taken whole, later ones blended: 500 followed by 1000 gives
                // 800.
                velocity_ = velocity_ == 0 ? speed : 0.6f * speed + 0.4f * velocity_;
                lastY_ = e.y;
                lastMoveMs_ = now;
            }
            return true;
        }
        case TouchPhase::ended:
        case TouchPhase::cancelled:
            if (e.id != touchId_) return true;
            touchId_ = -1;
            app_.input().setFocus(nullptr, e.id);
            // A resting finger may send no moves, leaving the old speed in velocity_; the time
            // since the last move is what tells a hold from a flick.
            if (e.phase == TouchPhase::cancelled || now - lastMoveMs_ > kFlingWindowMs ||
                std::abs(velocity_) < kLeastFlingSpeed) {
                velocity_ = 0;
            }
            velocity_ = std::clamp(velocity_, -kMostFlingSpeed, kMostFlingSpeed);
            return true;
    }
    return true;
}

void ListView::onFrame() {
    if (touchId_ >= 0 || velocity_ == 0) return;
    moveTo(offset_ + velocity_ / static_cast<float>(Clock::kFramesPerSecond));
    // Even the fastest fling, 6000, falls below 15 after 117 frames.
    velocity_ *= kFlingDecayPerFrame;
    // No bounce: an end stops the rows dead.
    if (std::abs(velocity_) < kLeastFlingSpeed || offset_ <= 0 || offset_ >= maxOffset())
        velocity_ = 0;
}

void ListView::moveTo(float offset) {
    offset_ = std::clamp(offset, 0.f, maxOffset());
    content_->setY(-offset_);
    refresh();
    placeScrollBar();
}

void ListView::refresh() {
    // The rows that overlap the window: from the first whose bottom is below its top edge to the
    // last whose top is above its bottom edge.
    const float top = offset_, bottom = offset_ + options_.height;
    // With tops 0, 50, 100, 150, 200, a window 100 high at offset 50 gives first 1 and end 3. A
    // row that only touches an edge is left out.
    const int first =
        static_cast<int>(std::upper_bound(tops_.begin() + 1, tops_.end(), top) - tops_.begin()) - 1;
    const int end =
        static_cast<int>(std::lower_bound(tops_.begin(), tops_.end() - 1, bottom) - tops_.begin());
    const int newFirst = std::min(first, rowCount()), newEnd = std::max(newFirst, end);
    for (int i = first_; i < end_; ++i)
        if (i < newFirst || i >= newEnd) release(i);
    for (int i = newFirst; i < newEnd; ++i)
        if (!rows_[i]) draw(i);
    first_ = newFirst;
    end_ = newEnd;
    hideSlivers();
}

void ListView::hideSlivers() {
    // A row scrolled all but out of the window shows only the border of its picture, which reads
    // as a stray line along the list's edge rather than as a row; such a row is not shown.
    for (int i = first_; i < end_; ++i) {
        Group* row = rows_[i];
        const Bounds b = row->localBounds();
        if (b.empty) continue;
        // The part of the picture inside the window: one spanning 0 to 50 in a row at 100, with
        // the offset at 146, has 4 units left and is hidden. Its group stays drawn, and this
        // overrides any visibility the renderer set on it.
        const float top = std::max(tops_[i] - offset_ + b.yMin, 0.f);
        const float bottom = std::min(tops_[i] - offset_ + b.yMax, options_.height);
        row->setVisible(bottom - top >= kLeastShownHeight);
    }
}

void ListView::draw(int index) {
    Group* row = content_->newGroup();
    row->setName("row" + std::to_string(index + 1));
    row->setY(tops_[index]);
    // Stored before the renderer runs, so rowGroup(index) already works inside it.
    rows_[index] = row;
    if (render_) render_(index, *row);
}

void ListView::release(int index) {
    Group* row = rows_[index];
    if (!row) return;
    if (release_) release_(index);
    row->removeSelf();
    rows_[index] = nullptr;
}

void ListView::placeScrollBar() {
    if (!bar_) return;
    const float h = options_.height, content = contentHeight();
    bar_->setVisible(content > h);
    if (content <= h) return;
    const float capTop = barTop_->height(), capBottom = barBottom_->height();
    const float length = std::max(capTop + capBottom, h * h / content);
    // Past the early return maxOffset() is above 0, so the division holds. A window of 400 over
    // 1600 gives a bar 100 long, and offset 600 of 1200 puts it at 150.
    const float y = (h - length) * (offset_ / maxOffset());
    barTop_->setY(y);
    barMiddle_->setY(y + capTop);
    barMiddle_->setHeight(std::max(0.f, length - capTop - capBottom));
    barBottom_->setY(y + length - capBottom);
}

}  // namespace engine
