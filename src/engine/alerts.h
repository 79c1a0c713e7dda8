// Native alerts as an engine overlay: modal (touches and keys go to the alert), non-blocking
// (frames, physics and timers go on under it). Answered by a click on a button, by the keys (the
// arrows or Tab move the focus ring over the buttons, Enter or Space answers the focused one,
// Escape the last one), or by the automation script.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input.h"

namespace engine {

class Stage;
class Group;

struct AlertInfo {
    int id = 0;
    std::string title, message;
    std::vector<std::string> buttons;
};

class Alerts {
  public:
    explicit Alerts(Stage& stage);
    ~Alerts();

    // The callback gets the 1-based index of the chosen button. The keys' focus starts on
    // `focusedButton`: an alert that ends or loses something starts on its safe answer.
    int show(std::string title, std::string message, std::vector<std::string> buttons,
             std::function<void(int)> onChoice, int focusedButton = 1);
    bool isOpen() const { return !open_.empty(); }
    void answer(int buttonIndex);  // answers the topmost alert
    void cancel(int id);           // closes without calling back
    const std::vector<AlertInfo>& open() const { return info_; }

    // Input while an alert is open; true when the alert took it (it takes everything).
    bool handleTouch(int id, TouchPhase phase, float x, float y);
    // Enter or Space answers the focused button, Escape or "back" the last, on the key's release;
    // a release whose press came before the alert opened is swallowed without answering.
    bool handleKey(std::string_view name, KeyPhase phase, unsigned modifiers = 0);

    // Fits the dimmers to the visible area again (after a window resize).
    void relayout();

  private:
    struct Open;
    void rebuild();
    void build(Open& alert);
    void close(size_t index);
    void moveFocus(Open& alert, int step);
    Stage& stage_;
    std::vector<std::unique_ptr<Open>> open_;
    std::vector<AlertInfo> info_;
    std::vector<std::string> keysDown_;  // pressed while an alert was open
    Group* layer_ = nullptr;
    int nextId_ = 1;
};

}  // namespace engine
