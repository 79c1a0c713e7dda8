// Headless automation: the timed input script, the recorder that writes the input played as a
// script, and the per-frame outputs (dumps, screenshots, the trace).
//
// Script lines, frames counted from 1, X and Y in content units, '#' starts a comment line:
//   FRAME touch began|moved|ended|cancelled X Y [ID]
//   FRAME tap X Y [ID]           a began and an ended at the same point in that frame
//   FRAME key NAME down|up       NAME as the game sees it ("back", "Return", "Left Shift"...)
//   FRAME button NAME down|up    a game controller's button by SDL's name ("a", "start", "dpup")
//   FRAME axis NAME VALUE        its left stick ("leftx", "lefty") at VALUE from -1 to 1
//   FRAME alert N                answers the topmost alert with its button N (1-based)
//   FRAME quit                   ends the run after that frame
//   FRAME resize W H             the window's new size in pixels
//   FRAME fullscreen on|off
//   FRAME focus lost|gained      the window loses or regains the keyboard focus
//   FRAME window hidden|shown    minimised (or hidden) and shown again
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "engine/input.h"

namespace engine {

enum class WindowChange {
    resize,
    fullscreenOn,
    fullscreenOff,
    focusLost,
    focusGained,
    hidden,
    shown
};

struct ScriptEvent {
    enum class Kind { touch, tap, key, button, axis, alert, quit, window };
    int64_t frame = 0;
    Kind kind = Kind::touch;
    TouchPhase touchPhase = TouchPhase::began;
    KeyPhase keyPhase = KeyPhase::down;
    float x = 0, y = 0;
    int touchId = 0;
    int button = 0;  // alert
    WindowChange window = WindowChange::resize;
    int width = 0, height = 0;  // resize, in pixels
    std::string key;            // key, button or axis name
};

// One line: true with `event` set, true with nothing for blanks and comments, or false with
// `error` saying what is wrong.
bool parseScriptLine(std::string_view line, std::optional<ScriptEvent>& event, std::string& error);
// A whole script in frame order (lines of one frame keep their order); nothing, with `error`
// naming the file and line, when a line is malformed.
std::optional<std::vector<ScriptEvent>> parseScript(std::string_view text,
                                                    std::string_view fileName, std::string& error);
// The script line of an event, without the line feed; parseScriptLine gives the event back.
std::string formatScriptLine(const ScriptEvent& event);

class Automation {
  public:
    explicit Automation(const AppConfig& config);
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    // Reads the script and opens the record and trace files; false with `error` set when one
    // cannot be read or written or the script is malformed. The record and the trace are written
    // beside their names and take them only at finish(): whole, or not at all.
    bool open(std::string& error);

    // The script's events of a frame, in file order; call with rising frames.
    std::span<const ScriptEvent> eventsAt(int64_t frame);
    bool quitsAt(int64_t frame) const;

    // The recorder: every input the game received, as script lines.
    bool recording() const { return record_ != nullptr; }
    void record(const ScriptEvent& event);

    // Whether frame N asks for a screenshot (headless renders only then).
    bool screenshotAt(int64_t frame) const;
    // Writes the dumps, screenshots and trace line of the frame that just ran; a write that
    // fails is reported at once.
    void endFrame(App& app);
    // Puts the record and the trace in place; false when any output could not be written (that
    // one is then removed, never left half-written).
    bool finish();

    // The dump of the app's current state as one JSON text.
    static std::string dump(App& app);
    // The trace line of the app's current state, without the line feed.
    static std::string traceLine(App& app);

  private:
    using File = std::unique_ptr<PendingFile>;

    void writeFailed(File& file, const std::string& path, const std::string& why);

    AppConfig config_;
    std::vector<ScriptEvent> script_;
    size_t cursor_ = 0;
    std::vector<int64_t> quitFrames_;
    File record_, trace_;
    bool failed_ = false;
};

}  // namespace engine
