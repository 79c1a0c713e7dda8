/*
 * Shows modal alerts as a stack on the stage's overlay and turns touches and keys into an answer
 * for the topmost one. show() builds the display objects and pushes the alert. Input then reaches
 * handleTouch() or handleKey(), which settle on a 1-based button and pass it to answer(), and that
 * closes the alert before calling back. Each change to the stack must be followed by rebuild(), as
 * open() hands out a separate copy of the alerts' data.
 */
#include "engine/alerts.h"

#include <algorithm>
#include <utility>

#include "engine/display.h"
#include "engine/stage.h"

namespace engine {

namespace {

constexpr float kPanelWidth = 440;
constexpr float kPadding = 28;
// 440 less 28 on either side leaves 384 for the text and the buttons.
constexpr float kTextWidth = kPanelWidth - 2 * kPadding;
constexpr float kGap = 16;
constexpr float kButtonHeight = 60;
constexpr float kButtonGap = 14;

constexpr Color kDim{0, 0, 0, 0.5f};
constexpr Color kPanel{0.97f, 0.94f, 0.86f, 1};
constexpr Color kPanelEdge{0.45f, 0.3f, 0.16f, 1};
constexpr Color kButton{0.55f, 0.36f, 0.18f, 1};
constexpr Color kButtonPressed{0.4f, 0.25f, 0.12f, 1};
constexpr Color kInk{0.2f, 0.13f, 0.07f, 1};
constexpr Color kButtonInk{1, 1, 1, 1};

constexpr Color kFocusRing{1, 0.8f, 0.1f, 1};
constexpr float kRingWidth = 5;

bool isConfirmKey(std::string_view name) {
    return name == "Return" || name == "Keypad Enter" || name == "Enter" || name == "Space";
}
// The focus ring's step for a key: -1 back, 1 on, 0 for a key that does not move it.
int focusStep(std::string_view name, unsigned modifiers) {
    if (name == "Left" || name == "Up") return -1;
    if (name == "Right" || name == "Down") return 1;
    if (name == "Tab") return (modifiers & kShift) != 0 ? -1 : 1;
    return 0;
}
bool isDismissKey(std::string_view name) {
    return name == "back" || name == "Escape";
}

}  // namespace

// One alert on the stack. The pointers refer to objects in the display tree under `view`, so they
// are good only until close() removes that view.
struct Alerts::Open {
    AlertInfo info;
    std::function<void(int)> onChoice;
    Group* view = nullptr;
    Rect* dimmer = nullptr;
    // In the order of info.buttons; button n of the 1-based numbers below is at n - 1.
    std::vector<Rect*> buttons;
    // Stays null for an alert without buttons.
    Rect* ring = nullptr;
    int focused = 1;  // 1-based button the keys answer
    int pressed = 0;  // 1-based button under the touch that began on it
    // -1 while no button is held; set and cleared together with `pressed`.
    int pressedTouch = -1;
};

Alerts::Alerts(Stage& stage) : stage_(stage) {}

// Takes the views of all open alerts along with the layer, without calling back. The stage must
// still exist, which is why App lets go of the alerts before it.
Alerts::~Alerts() {
    if (layer_) layer_->removeSelf();
}

int Alerts::show(std::string title, std::string message, std::vector<std::string> buttons,
                 std::function<void(int)> onChoice, int focusedButton) {
    auto alert = std::make_unique<Open>();
    alert->info = {nextId_++, std::move(title), std::move(message), std::move(buttons)};
    alert->onChoice = std::move(onChoice);
    // With two buttons, 5 becomes 2 and 0 becomes 1. The inner max keeps the upper bound at 1 when
    // there are no buttons, since clamp needs a range that is not reversed.
    alert->focused =
        std::clamp(focusedButton, 1, std::max(1, static_cast<int>(alert->info.buttons.size())));
    // The layer is made for the first alert and kept; it is raised again each time, above whatever
    // else joined the overlay since.
    if (!layer_) {
        layer_ = stage_.overlay().newGroup();
        layer_->setName("alerts");
    }
    layer_->toFront();
    build(*alert);
    // Read now, because the next line moves the alert away.
    int id = alert->info.id;
    open_.push_back(std::move(alert));
    rebuild();
    return id;
}

void Alerts::build(Open& alert) {
    const float cx = stage_.contentWidth() / 2, cy = stage_.contentHeight() / 2;
    Group* view = layer_->newGroup();
    view->setName("alert");
    alert.view = view;

    // Covers the bars too and takes every touch meant for what lies beneath; a cancellation
    // passes, so that what was touched before the alert opened learns that its touch is over.
    alert.dimmer = view->add<Rect>(stage_.visibleWidth(), stage_.visibleHeight());
    alert.dimmer->setName("alertDimmer");
    alert.dimmer->setFill(kDim);
    alert.dimmer->setPosition(cx, cy);
    alert.dimmer->setHitTestable(true);
    alert.dimmer->setTouchListener(
        [](const TouchEvent& e) { return e.phase != TouchPhase::cancelled; });

    // Height 0 for now: it depends on the wrapped text, which is measured further down.
    Rect* panel = view->add<Rect>(kPanelWidth, 0);
    panel->setName("alertPanel");
    panel->setFill(kPanel);
    panel->setStroke(kPanelEdge, 3);

    auto text = [&](const std::string& s, float size, bool bold, Color color, float wrap) {
        TextOptions options;
        options.text = s;
        options.fontSize = size;
        options.bold = bold;
        options.wrapWidth = wrap;
        options.align = TextAlign::center;
        options.color = color;
        return view->add<Text>(std::move(options));
    };
    Text* title = text(alert.info.title, 30, true, kInk, kTextWidth);
    title->setName("alertTitle");
    Text* message = text(alert.info.message, 22, false, kInk, kTextWidth);
    message->setName("alertMessage");

    // Two buttons side by side; more are stacked.
    const int count = static_cast<int>(alert.info.buttons.size());
    const bool row = count <= 2;
    // Two buttons get (384 - 14) / 2 = 185 each and a single one the full 384. The count > 0 test
    // keeps an alert without buttons from dividing by zero.
    const float buttonWidth =
        row && count > 0 ? (kTextWidth - kButtonGap * (count - 1)) / count : kTextWidth;
    const float buttonsHeight = count == 0 ? 0
                                : row      ? kButtonHeight
                                           : count * kButtonHeight + (count - 1) * kButtonGap;

    // A title 36 high, a message of 50 and one row of buttons give 28 + 36 + 16 + 50 + 32 + 60 +
    // 28 = 250. The walk of `y` below uses the same gaps, so change both together.
    const float height =
        kPadding + title->height() + kGap + message->height() + 2 * kGap + buttonsHeight + kPadding;
    const float top = cy - height / 2;
    panel->setHeight(height);
    panel->setPosition(cx, cy);

    float y = top + kPadding;
    title->setAnchor(0.5f, 0);
    title->setPosition(cx, y);
    y += title->height() + kGap;
    message->setAnchor(0.5f, 0);
    message->setPosition(cx, y);
    y += message->height() + 2 * kGap;

    const float left = cx - kTextWidth / 2;
    for (int i = 0; i < count; ++i) {
        // Positions are centres: two buttons of 185 land at cx - 99.5 and cx + 99.5.
        float bx = row ? left + i * (buttonWidth + kButtonGap) + buttonWidth / 2 : cx;
        float by =
            row ? y + kButtonHeight / 2 : y + i * (kButtonHeight + kButtonGap) + kButtonHeight / 2;
        Rect* button = view->add<Rect>(buttonWidth, kButtonHeight);
        button->setName("alertButton" + std::to_string(i + 1));
        button->setFill(kButton);
        button->setStroke(kPanelEdge, 2);
        button->setPosition(bx, by);
        Text* label = text(alert.info.buttons[i], 24, true, kButtonInk, 0);
        label->setName("alertButtonText" + std::to_string(i + 1));
        label->setPosition(bx, by);
        alert.buttons.push_back(button);
    }
    if (count > 0) {
        alert.ring = view->add<Rect>(buttonWidth + 2 * kRingWidth, kButtonHeight + 2 * kRingWidth);
        alert.ring->setName("alertFocus");
        // Clear fill, so that only the stroke shows around the button.
        alert.ring->setFill({0, 0, 0, 0});
        alert.ring->setStroke(kFocusRing, kRingWidth);
        // A step of 0 moves nothing on; it places the ring over the button focused at the start.
        moveFocus(alert, 0);
    }
}

// Wraps at both ends. Adding count keeps the left side of % from going negative: with three
// buttons, a step back from 1 gives (0 - 1 + 3) % 3 + 1 = 3, and a step on from 3 gives 1.
void Alerts::moveFocus(Open& alert, int step) {
    const int count = static_cast<int>(alert.buttons.size());
    if (count == 0) return;
    alert.focused = (alert.focused - 1 + step + count) % count + 1;
    const Rect& button = *alert.buttons[alert.focused - 1];
    alert.ring->setPosition(button.x(), button.y());
}

void Alerts::rebuild() {
    info_.clear();
    for (const auto& alert : open_) info_.push_back(alert->info);
}

// Only the dimmers follow the window; the panels are placed by the content size and stay where
// they are.
void Alerts::relayout() {
    for (const auto& alert : open_) {
        alert->dimmer->setWidth(stage_.visibleWidth());
        alert->dimmer->setHeight(stage_.visibleHeight());
    }
}

// The view goes first, while its pointer can still be reached through the entry. With the last
// alert the noted key presses go too, so that a key held across the closing cannot answer an alert
// opened later.
void Alerts::close(size_t index) {
    open_[index]->view->removeSelf();
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
    rebuild();
    if (open_.empty()) keysDown_.clear();
}

// An index out of range leaves the alert open, so one without buttons can only be closed by
// cancel().
void Alerts::answer(int buttonIndex) {
    if (open_.empty()) return;
    const Open& top = *open_.back();
    if (buttonIndex < 1 || buttonIndex > static_cast<int>(top.info.buttons.size())) return;
    // Closed before the callback runs, so that the callback may open the next alert.
    std::function<void(int)> onChoice = std::move(open_.back()->onChoice);
    close(open_.size() - 1);
    if (onChoice) onChoice(buttonIndex);
}

void Alerts::cancel(int id) {
    for (size_t i = 0; i < open_.size(); ++i) {
        // Returns at once, as closing shifts the later entries. An id that is no longer open does
        // nothing.
        if (open_[i]->info.id == id) return close(i);
    }
}

bool Alerts::handleTouch(int id, TouchPhase phase, float x, float y) {
    if (open_.empty()) return false;
    Open& top = *open_.back();
    auto buttonAt = [&](float px, float py) {
        for (size_t i = 0; i < top.buttons.size(); ++i) {
            if (top.buttons[i]->contentBounds().contains({px, py})) return static_cast<int>(i) + 1;
        }
        return 0;
    };
    auto release = [&] {
        if (top.pressed > 0) top.buttons[top.pressed - 1]->setFill(kButton);
        top.pressed = 0;
        top.pressedTouch = -1;
    };
    switch (phase) {
        case TouchPhase::began:
            // A new touch takes over from one still held, whose button gets its normal colour
            // back.
            release();
            top.pressed = buttonAt(x, y);
            if (top.pressed > 0) {
                top.pressedTouch = id;
                top.buttons[top.pressed - 1]->setFill(kButtonPressed);
            }
            break;
        case TouchPhase::moved:
            // Sliding off a button does not give it up: only the place where the touch ends
            // counts.
            break;
        case TouchPhase::ended:
            if (top.pressedTouch == id) {
                // Worked out before release(), which sets `pressed` to 0. Lifting anywhere but on
                // the button first touched chooses nothing.
                int chosen = buttonAt(x, y) == top.pressed ? top.pressed : 0;
                release();
                // Last, because answer() may destroy the alert that `top` refers to.
                if (chosen > 0) answer(chosen);
            }
            break;
        case TouchPhase::cancelled:
            if (top.pressedTouch == id) release();
            break;
    }
    return true;
}

bool Alerts::handleKey(std::string_view name, KeyPhase phase, unsigned modifiers) {
    if (open_.empty()) return false;
    if (const int step = focusStep(name, modifiers)) {
        // The ring moves on the press; the release is swallowed.
        if (phase == KeyPhase::down) moveFocus(*open_.back(), step);
        return true;
    }
    if (!isConfirmKey(name) && !isDismissKey(name)) return true;
    auto seen = std::find(keysDown_.begin(), keysDown_.end(), name);
    if (phase == KeyPhase::down) {
        // Noted once however often a held key repeats its press, so the single erase on release is
        // enough.
        if (seen == keysDown_.end()) keysDown_.emplace_back(name);
        return true;
    }
    if (seen == keysDown_.end()) return true;
    // Erased before answering: closing the last alert clears the list, and the callback may open
    // another alert.
    keysDown_.erase(seen);
    const Open& top = *open_.back();
    // The focus is read on release, so moving the ring while Enter is held changes the answer.
    // Without buttons both numbers are out of range and answer() ignores them.
    answer(isConfirmKey(name) ? top.focused : static_cast<int>(top.info.buttons.size()));
    return true;
}

}  // namespace engine
