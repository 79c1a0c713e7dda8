/*
 * Turns script text into events sorted by frame, hands them out frame by frame, and writes what
 * the run produced. Parsing and formatting mirror each other, so a recorded run can be read back
 * as a script. Call open() first, since it loads the script and creates the record and trace
 * files; after that come eventsAt(), record() and endFrame() as frames pass, and finish() last. A
 * failed write sets one shared flag without stopping the run, and finish() reports it.
 */
#include "engine/automation.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "engine/command_line.h"
#include "engine/dump.h"
#include "engine/log.h"
#include "engine/renderer.h"
#include "engine/window_state.h"

namespace engine {

namespace {

using Json = nlohmann::ordered_json;

// The words are views into `line`, so the text behind it must outlive them. A carriage return
// counts as white space, so lines ending in CR LF split cleanly.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        // Blanks at the end of the line leave `i` equal to `start`, and no empty word is added.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Reads the same text the same way under any locale, as from_chars ignores it.
std::optional<float> parseCoordinate(std::string_view text) {
    float value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole word must be used up, so "12px" is refused. from_chars also accepts "inf" and
    // "nan", which the last test keeps out of positions and axis values.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Compares with toString(), which formatScriptLine also writes, so the spellings read and written
// cannot drift apart.
std::optional<TouchPhase> parseTouchPhase(std::string_view text) {
    for (TouchPhase phase :
         {TouchPhase::began, TouchPhase::moved, TouchPhase::ended, TouchPhase::cancelled}) {
        if (text == toString(phase)) return phase;
    }
    return std::nullopt;
}

// Shortest text that reads back as the same float, so a replay sees the very same numbers.
std::string formatCoordinate(float value) {
    // Room enough: the shortest text of a float, sign and exponent included, takes far fewer than
    // 32 characters.
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : "0";
}

// Rounds every number to 3 decimals, whole ones written without a fraction, so that outputs
// compare byte for byte and read as plainly as they were meant ("540", not "540.0").
void roundNumbers(Json& value) {
    // Only floating-point values are touched; integers, strings and booleans stay as they are, and
    // arrays and objects are walked to any depth.
    if (value.is_number_float()) {
        double rounded = dumpNumber(value.get<double>());
        // Below 1e15 a double holds whole numbers exactly and the cast to int64_t cannot overflow.
        // A NaN fails the comparison and stays a float, and -0.0 comes out as plain 0.
        if (std::abs(rounded) < 1e15 && rounded == std::trunc(rounded)) {
            value = static_cast<int64_t>(rounded);
        } else {
            value = rounded;
        }
    } else if (value.is_structured()) {
        for (Json& item : value) roundNumbers(item);
    }
}

}  // namespace

// Fills a local event and hands it over only at the end, so `event` stays empty on every failure.
// Word counts are checked before the words are indexed, and they include the frame and the
// command.
bool parseScriptLine(std::string_view line, std::optional<ScriptEvent>& event, std::string& error) {
    event.reset();
    std::vector<std::string_view> words = splitWords(line);
    // Only a line whose first word starts with '#' is a comment; a '#' later in the line is an
    // ordinary word.
    if (words.empty() || words[0].starts_with('#')) return true;
    auto fail = [&](std::string what) {
        error = std::move(what);
        return false;
    };

    ScriptEvent e;
    auto frame = parseWholeNumber(words[0]);
    // Frames start at 1, so 0 is refused here rather than becoming an event that never comes due.
    if (!frame || *frame < 1) return fail("bad frame number '" + std::string(words[0]) + "'");
    e.frame = *frame;
    if (words.size() < 2) return fail("missing command");
    std::string_view command = words[1];
    const size_t n = words.size();

    // Reads words `at` and `at + 1` unchecked: the caller must have tested the word count first.
    // The event changes only when both numbers are good.
    auto readPoint = [&](size_t at) {
        auto x = parseCoordinate(words[at]);
        auto y = parseCoordinate(words[at + 1]);
        if (!x || !y) return false;
        e.x = *x, e.y = *y;
        return true;
    };
    // A missing id is fine and leaves the default 0. It fails only when the word exists, which is
    // why the callers may quote that word in their message. The limit of 1000 also keeps the cast
    // to int in range.
    auto readTouchId = [&](size_t at) {
        if (at >= n) return true;
        auto id = parseWholeNumber(words[at]);
        if (!id || *id > 1000) return false;
        e.touchId = static_cast<int>(*id);
        return true;
    };

    if (command == "touch") {
        e.kind = ScriptEvent::Kind::touch;
        // "12 touch began 270 480" is 5 words; a sixth is the id.
        if (n != 5 && n != 6) return fail("touch needs a phase, X, Y and an optional id");
        auto phase = parseTouchPhase(words[2]);
        if (!phase) return fail("bad touch phase '" + std::string(words[2]) + "'");
        e.touchPhase = *phase;
        if (!readPoint(3)) return fail("bad touch position");
        if (!readTouchId(5)) return fail("bad touch id '" + std::string(words[5]) + "'");
    } else if (command == "tap") {
        e.kind = ScriptEvent::Kind::tap;
        if (n != 4 && n != 5) return fail("tap needs X, Y and an optional id");
        if (!readPoint(2)) return fail("bad tap position");
        if (!readTouchId(4)) return fail("bad touch id '" + std::string(words[4]) + "'");
    } else if (command == "key") {
        e.kind = ScriptEvent::Kind::key;
        if (n < 4) return fail("key needs a name and down or up");
        // The phase is taken from the end because the name before it may be several words long: in
        // "7 key Left Shift down" the name is words 2 and 3 and the phase is word 4.
        if (words[n - 1] == "down")
            e.keyPhase = KeyPhase::down;
        else if (words[n - 1] == "up")
            e.keyPhase = KeyPhase::up;
        else
            return fail("bad key phase '" + std::string(words[n - 1]) + "'");
        // Names such as "Left Shift" hold spaces.
        for (size_t i = 2; i + 1 < n; ++i) {
            // Words are joined by one space each, however many blanks the script had between them.
            if (!e.key.empty()) e.key += ' ';
            e.key += words[i];
        }
    } else if (command == "button") {
        e.kind = ScriptEvent::Kind::button;
        if (n != 4) return fail("button needs a name and down or up");
        if (words[3] == "down")
            e.keyPhase = KeyPhase::down;
        else if (words[3] == "up")
            e.keyPhase = KeyPhase::up;
        else
            return fail("bad button phase '" + std::string(words[3]) + "'");
        e.key = words[2];
    } else if (command == "axis") {
        e.kind = ScriptEvent::Kind::axis;
        if (n != 4) return fail("axis needs a name and a value");
        auto value = parseCoordinate(words[3]);
        // An absent value is tested first, so the comparisons never read an empty optional. Both
        // ends count: -1 and 1 are accepted, 1.01 is not.
        if (!value || *value < -1 || *value > 1) {
            return fail("bad axis value '" + std::string(words[3]) + "'");
        }
        e.key = words[2];
        // An axis event has no position, so its value travels in `x`, where formatScriptLine looks
        // for it.
        e.x = *value;
    } else if (command == "alert") {
        e.kind = ScriptEvent::Kind::alert;
        if (n != 3) return fail("alert needs a button number");
        auto button = parseWholeNumber(words[2]);
        if (!button || *button < 1 || *button > 100) {
            return fail("bad button number '" + std::string(words[2]) + "'");
        }
        e.button = static_cast<int>(*button);
    } else if (command == "quit") {
        e.kind = ScriptEvent::Kind::quit;
        if (n != 2) return fail("quit takes nothing more");
    } else if (command == "resize") {
        e.kind = ScriptEvent::Kind::window;
        e.window = WindowChange::resize;
        if (n != 4) return fail("resize needs a width and a height");
        auto w = parseWholeNumber(words[2]), h = parseWholeNumber(words[3]);
        // Both sides must pass before they are dereferenced and narrowed to int below; a word that
        // is no number arrives as an empty optional and fails too.
        auto plausible = [](std::optional<int64_t> side) {
            return side && *side >= WindowState::kSmallestSide &&
                   *side <= WindowState::kLargestSide;
        };
        if (!plausible(w) || !plausible(h)) return fail("bad window size");
        e.width = static_cast<int>(*w), e.height = static_cast<int>(*h);
    } else if (command == "fullscreen" || command == "focus" || command == "window") {
        e.kind = ScriptEvent::Kind::window;
        // Command and state are matched as a pair, so "focus on" is refused although "on" is a
        // state of "fullscreen". A new state needs a row here and a case in formatScriptLine.
        static constexpr struct {
            std::string_view command, state;
            WindowChange change;
        } kChanges[] = {
            {"fullscreen", "on", WindowChange::fullscreenOn},
            {"fullscreen", "off", WindowChange::fullscreenOff},
            {"focus", "lost", WindowChange::focusLost},
            {"focus", "gained", WindowChange::focusGained},
            {"window", "hidden", WindowChange::hidden},
            {"window", "shown", WindowChange::shown},
        };
        // The word count is tested before the search reads words[2]; a wrong count and an unknown
        // state both end up as the end pointer and share one message.
        const auto* change =
            n == 3 ? std::find_if(
                         std::begin(kChanges), std::end(kChanges),
                         [&](const auto& c) { return c.command == command && c.state == words[2]; })
                   : std::end(kChanges);
        if (change == std::end(kChanges)) return fail("bad " + std::string(command) + " state");
        e.window = change->change;
    } else {
        return fail("unknown command '" + std::string(command) + "'");
    }
    event = std::move(e);
    return true;
}

// Stops at the first malformed line and gives back none of the events read before it.
std::optional<std::vector<ScriptEvent>> parseScript(std::string_view text,
                                                    std::string_view fileName, std::string& error) {
    std::vector<ScriptEvent> events;
    int lineNumber = 0;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line feed uses up the remaining text. Each round removes at least
        // one character, so the loop ends.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Blank and comment lines are counted too, so the number in an error matches what an
        // editor shows.
        ++lineNumber;
        std::optional<ScriptEvent> event;
        std::string what;
        if (!parseScriptLine(line, event, what)) {
            error = std::string(fileName) + ":" + std::to_string(lineNumber) + ": " + what;
            return std::nullopt;
        }
        if (event) events.push_back(std::move(*event));
    }
    // eventsAt() walks forward only and depends on this order. The sort must be stable: a "began"
    // and an "ended" written for the same frame must not change places.
    std::stable_sort(events.begin(), events.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.frame < b.frame; });
    return events;
}

// The touch id is written even when it is 0, so "5 tap 10 20" comes back as "5 tap 10 20 0", which
// parses to the same event.
std::string formatScriptLine(const ScriptEvent& e) {
    std::string line = std::to_string(e.frame);
    switch (e.kind) {
        case ScriptEvent::Kind::touch:
            line += " touch ";
            line += toString(e.touchPhase);
            line += " " + formatCoordinate(e.x) + " " + formatCoordinate(e.y) + " " +
                    std::to_string(e.touchId);
            break;
        case ScriptEvent::Kind::tap:
            line += " tap " + formatCoordinate(e.x) + " " + formatCoordinate(e.y) + " " +
                    std::to_string(e.touchId);
            break;
        case ScriptEvent::Kind::key:
            line += " key " + e.key + " " + toString(e.keyPhase);
            break;
        case ScriptEvent::Kind::button:
            line += " button " + e.key + " " + toString(e.keyPhase);
            break;
        case ScriptEvent::Kind::axis:
            line += " axis " + e.key + " " + formatCoordinate(e.x);
            break;
        case ScriptEvent::Kind::alert:
            line += " alert " + std::to_string(e.button);
            break;
        case ScriptEvent::Kind::quit:
            line += " quit";
            break;
        case ScriptEvent::Kind::window:
            // Three script commands share the window kind, so the command word is chosen from the
            // change itself.
            switch (e.window) {
                case WindowChange::resize:
                    line += " resize " + std::to_string(e.width) + " " + std::to_string(e.height);
                    break;
                case WindowChange::fullscreenOn:
                    line += " fullscreen on";
                    break;
                case WindowChange::fullscreenOff:
                    line += " fullscreen off";
                    break;
                case WindowChange::focusLost:
                    line += " focus lost";
                    break;
                case WindowChange::focusGained:
                    line += " focus gained";
                    break;
                case WindowChange::hidden:
                    line += " window hidden";
                    break;
                case WindowChange::shown:
                    line += " window shown";
                    break;
            }
            break;
    }
    return line;
}

Automation::Automation(const AppConfig& config) : config_(config) {}

Automation::~Automation() = default;

bool Automation::open(std::string& error) {
    if (!config_.scriptFile.empty()) {
        std::string why;
        auto text = Files::read(config_.scriptFile, 64 << 20, &why);
        if (!text) {
            error = "cannot read the script " + config_.scriptFile + ": " + why;
            return false;
        }
        auto events = parseScript(*text, config_.scriptFile, error);
        if (!events) return false;
        script_ = std::move(*events);
        for (const ScriptEvent& e : script_) {
            // Kept apart from the script so that quitsAt() can be asked about any frame, wherever
            // eventsAt() has got to.
            if (e.kind == ScriptEvent::Kind::quit) quitFrames_.push_back(e.frame);
        }
    }
    // Every output replaces a file: a folder, a pipe (which would block) or a device is refused
    // before the first frame rather than replaced or written into.
    auto refused = [&](const std::string& path) {
        std::string why;
        if (!Files::refusesTarget(path, &why)) return false;
        error = "cannot write " + path + ": it " + why;
        return true;
    };
    // Dumps and screenshots are only checked here; endFrame() writes them when their frame comes.
    for (const auto* outputs : {&config_.dumps, &config_.screenshots}) {
        for (const auto& [frame, path] : *outputs) {
            if (refused(path)) return false;
        }
    }
    auto create = [&](const std::string& path, File& file) {
        // An empty path means the output was not asked for: that is a success, and the null
        // pointer left behind is what later switches recording or tracing off.
        if (path.empty()) return true;
        if (refused(path)) return false;
        std::string why;
        file = PendingFile::create(path, &why);
        if (!file) error = "cannot write " + path + ": " + why;
        return file != nullptr;
    };
    // The trace is not attempted once the record has failed, so `error` keeps the first reason.
    return create(config_.recordFile, record_) && create(config_.tracePath, trace_);
}

// Dropping the file makes later calls skip it, so a full disk gives one message rather than one
// per frame, while `failed_` stays set for finish().
void Automation::writeFailed(File& file, const std::string& path, const std::string& why) {
    log(LogLevel::error, "cannot write ", path, ": ", why);
    failed_ = true;
    file.reset();  // nothing more is written, and what was is removed
}

bool Automation::finish() {
    for (auto [file, path] :
         {std::pair{&record_, &config_.recordFile}, std::pair{&trace_, &config_.tracePath}}) {
        std::string why;
        // A file that was never opened, or that failed earlier, is null and skipped. A failed
        // commit of the record does not keep the trace from being committed.
        if (*file && !(*file)->commit(&why)) writeFailed(*file, *path, why);
        file->reset();
    }
    // Also covers dumps and screenshots that failed in endFrame().
    return !failed_;
}

// With events at frames 2, 2 and 5, asking for 2 gives the first two and moves the cursor to the
// third; asking for 2 again gives nothing. Events of frames that were passed over are skipped, not
// delivered late.
std::span<const ScriptEvent> Automation::eventsAt(int64_t frame) {
    while (cursor_ < script_.size() && script_[cursor_].frame < frame) ++cursor_;
    size_t end = cursor_;
    while (end < script_.size() && script_[end].frame == frame) ++end;
    // A view into `script_`, valid only while that vector is left unchanged.
    std::span<const ScriptEvent> due(script_.data() + cursor_, end - cursor_);
    cursor_ = end;
    return due;
}

bool Automation::quitsAt(int64_t frame) const {
    return std::find(quitFrames_.begin(), quitFrames_.end(), frame) != quitFrames_.end();
}

void Automation::record(const ScriptEvent& event) {
    if (!record_) return;
    std::string line = formatScriptLine(event);
    line += '\n';
    // Kept on disk event by event: a run that dies still leaves its input in the temporary file.
    std::string why;
    if (!record_->append(line, &why)) writeFailed(record_, config_.recordFile, why);
}

bool Automation::screenshotAt(int64_t frame) const {
    return std::any_of(config_.screenshots.begin(), config_.screenshots.end(),
                       [&](const auto& s) { return s.first == frame; });
}

// A failed output does not hold back the others of the same frame. A frame listed with several
// paths is written to each of them.
void Automation::endFrame(App& app) {
    const int64_t frame = app.clock().frame();
    for (const auto& [at, path] : config_.dumps) {
        if (at != frame) continue;
        std::string why;
        if (!Files::writeAtomic(path, dump(app) + "\n", &why)) {
            log(LogLevel::error, "cannot write the dump ", path, ": ", why);
            failed_ = true;
        }
    }
    for (const auto& [at, path] : config_.screenshots) {
        if (at != frame) continue;
        std::string why;
        if (!app.renderer().savePng(path, &why)) {
            log(LogLevel::error, "cannot write the screenshot ", path, ": ", why);
            failed_ = true;
        }
    }
    // Null when no trace was asked for or an earlier write failed.
    if (trace_) {
        std::string line = traceLine(app);
        line += '\n';
        std::string why;
        if (!trace_->append(line, &why)) writeFailed(trace_, config_.tracePath, why);
    }
}

// Keys come out in the order they are assigned here, so moving a line changes the text of every
// dump.
std::string Automation::dump(App& app) {
    Stage& stage = app.stage();
    Json out;
    out["frame"] = app.clock().frame();
    out["timeMs"] = app.nowMs();
    out["scene"] = app.scenes().currentName();
    out["stage"] = {
        {"contentWidth", stage.contentWidth()},   {"contentHeight", stage.contentHeight()},
        {"visibleWidth", stage.visibleWidth()},   {"visibleHeight", stage.visibleHeight()},
        {"screenOriginX", stage.screenOriginX()}, {"screenOriginY", stage.screenOriginY()},
    };
    out["window"] = {{"width", stage.windowWidth()},
                     {"height", stage.windowHeight()},
                     {"fullscreen", app.fullscreen()}};
    out["lifecycle"] = {{"focused", app.events().focused()},
                        {"shown", app.events().shown()},
                        {"silenced", app.audio().silenced()}};
    Json audio = Json::array();
    // Idle channels are listed too, with a null file, so the array has the same length in every
    // dump.
    for (int channel = 1; channel <= Audio::kChannels; ++channel) {
        const Sound* sound = app.audio().soundOn(channel);
        audio.push_back({{"channel", channel},
                         {"volume", app.audio().volume(channel)},
                         {"playing", app.audio().isPlaying(channel)},
                         {"file", sound ? Json(sound->file()) : Json(nullptr)}});
    }
    out["audio"] = std::move(audio);
    Json alerts = Json::array();
    for (const AlertInfo& alert : app.alerts().open()) {
        alerts.push_back(
            {{"title", alert.title}, {"message", alert.message}, {"buttons", alert.buttons}});
    }
    out["alerts"] = std::move(alerts);
    out["root"] = Json(dumpObject(stage.root()));
    out["overlay"] = Json(dumpObject(stage.overlay()));
    // Must come after the last value is added, since anything put in later would keep its
    // unrounded digits.
    roundNumbers(out);
    // With `replace`, bytes that are not valid UTF-8 become the replacement character; the default
    // handler would throw.
    return out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string Automation::traceLine(App& app) {
    Json line;
    line["frame"] = app.clock().frame();
    Scene* scene = app.scenes().current();
    // Without a scene the name is an empty string, so the key is present on every line.
    line["scene"] = scene ? scene->name() : std::string();
    if (scene) {
        nlohmann::json published = nlohmann::json::object();
        scene->publish(published);
        // The scene gets the value by reference and may turn it into something other than an
        // object; then nothing is copied from it.
        if (published.is_object()) {
            for (auto& [key, value] : published.items()) {
                // A scene cannot overwrite the two keys set above. The others follow them in
                // alphabetical order, as the plain json type sorts its keys.
                if (key != "frame" && key != "scene") line[key] = Json(value);
            }
        }
    }
    roundNumbers(line);
    // An indent of -1 keeps everything on one line, and line feeds inside strings are escaped, so
    // each frame takes exactly one line of the trace.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace engine
