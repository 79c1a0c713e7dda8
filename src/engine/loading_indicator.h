// The busy indicator: an engine overlay over every scene with a spinning picture, an optional
// caption below it and a dim cover that takes the touches while it shows. One indicator serves
// every caller: showing it again changes the caption, and hiding it with nothing shown does
// nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine {

class Stage;
class Group;
class DisplayObject;
class Text;
class Rect;

class LoadingIndicator {
  public:
    // Makes the animated picture inside the group; nullptr leaves the cover and caption alone.
    using SpinnerFactory = std::function<DisplayObject*(Group& parent)>;

    explicit LoadingIndicator(Stage& stage);
    ~LoadingIndicator();
    LoadingIndicator(const LoadingIndicator&) = delete;
    LoadingIndicator& operator=(const LoadingIndicator&) = delete;

    void setSpinner(SpinnerFactory make) { makeSpinner_ = std::move(make); }

    void show(std::string_view caption = {});
    void hide();
    bool shown() const { return view_ != nullptr; }
    const std::string& caption() const { return caption_; }

    // Fits the cover to the visible area again (after a window resize).
    void relayout();

  private:
    Stage& stage_;
    SpinnerFactory makeSpinner_;
    Group* view_ = nullptr;
    Rect* cover_ = nullptr;
    Text* captionText_ = nullptr;
    std::string caption_;
};

}  // namespace engine
