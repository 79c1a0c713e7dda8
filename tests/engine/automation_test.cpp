/*
 * Checks the script text format in both directions, and the order in which a whole script is
 * returned. Single lines go through parseScriptLine, whose return value reports only whether the
 * line was acceptable; the event is a separate optional, left unset for blanks and comments. Whole
 * texts go through parseScript, which sorts by frame and puts the file name and line number before
 * an error. The output of formatScriptLine is fed back to parseScriptLine, so writer and reader
 * must agree on every field compared.
 */
#include "engine/automation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace engine {
namespace {

using Kind = ScriptEvent::Kind;

TEST(ScriptLine, GoodLines) {
    // The touch and key phases have no column; two single lines after the loop check them. Fields
    // that a command does not use are expected to be zero or empty.
    struct Case {
        const char* line;
        Kind kind;
        int64_t frame;
        float x, y;
        int touchId;
        const char* key;
        int button;
    };
    // Words may be separated by tabs or several blanks, and 1e2 is read as 100. A touch id left
    // out is 0. A key name may have several words: the last word is the phase, and the rest are
    // joined by one blank, so "Left   Shift up" gives "Left Shift".
    const Case cases[] = {
        {"1 touch began 10 20", Kind::touch, 1, 10, 20, 0, "", 0},
        {"  7\ttouch moved -5.5 1e2 3  ", Kind::touch, 7, -5.5f, 100, 3, "", 0},
        {"12 touch ended 0.125 960 0", Kind::touch, 12, 0.125f, 960, 0, "", 0},
        {"3 touch cancelled 1 2 9", Kind::touch, 3, 1, 2, 9, "", 0},
        {"4 tap 270 480", Kind::tap, 4, 270, 480, 0, "", 0},
        {"4 tap 270 480 2", Kind::tap, 4, 270, 480, 2, "", 0},
        {"5 key back down", Kind::key, 5, 0, 0, 0, "back", 0},
        {"5 key Left   Shift up", Kind::key, 5, 0, 0, 0, "Left Shift", 0},
        {"6 alert 2", Kind::alert, 6, 0, 0, 0, "", 2},
        {"100000 quit", Kind::quit, 100000, 0, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that an event left from the row before cannot satisfy the
        // checks.
        std::optional<ScriptEvent> e;
        std::string error;
        ASSERT_TRUE(parseScriptLine(c.line, e, error)) << c.line << ": " << error;
        // Success alone would also fit a comment line, so the event must be known to exist before
        // it is dereferenced.
        ASSERT_TRUE(e) << c.line;
        EXPECT_EQ(e->kind, c.kind) << c.line;
        EXPECT_EQ(e->frame, c.frame) << c.line;
        EXPECT_FLOAT_EQ(e->x, c.x) << c.line;
        EXPECT_FLOAT_EQ(e->y, c.y) << c.line;
        EXPECT_EQ(e->touchId, c.touchId) << c.line;
        EXPECT_EQ(e->key, c.key) << c.line;
        EXPECT_EQ(e->button, c.button) << c.line;
    }
    std::optional<ScriptEvent> e;
    std::string error;
    ASSERT_TRUE(parseScriptLine("3 touch moved 1 2", e, error));
    EXPECT_EQ(e->touchPhase, TouchPhase::moved);
    ASSERT_TRUE(parseScriptLine("3 key Return up", e, error));
    EXPECT_EQ(e->keyPhase, KeyPhase::up);
}

TEST(ScriptLine, BlanksAndCommentsGiveNothing) {
    // A lone "\r" is what an empty line with a CRLF ending leaves once the text is split at "\n".
    // A # after blanks still makes the whole line a comment, even with a command behind it.
    for (const char* line : {"", "   ", "\t", "# note", "   # 1 tap 2 3", "\r"}) {
        std::optional<ScriptEvent> e;
        std::string error;
        EXPECT_TRUE(parseScriptLine(line, e, error)) << line;
        EXPECT_FALSE(e) << line;
    }
}

TEST(ScriptLine, BadLines) {
    // The frame must be plain digits from 1 up and fit int64_t, which the last row exceeds. The
    // words nan and inf are refused, though common number readers accept them. In "1 key down" the
    // only word is taken as the phase, which leaves no name.
    for (const char* line : {
             "tap 1 2",    // no frame
             "0 tap 1 2",  // frames count from 1
             "-1 tap 1 2",
             "+1 tap 1 2",
             "1.5 tap 1 2",
             "1",
             "1 jump",                 // unknown command
             "1 touch 1 2",            // no phase
             "1 touch pressed 1 2",    // bad phase
             "1 touch began 1",        // no y
             "1 touch began x 2",      // not a number
             "1 touch began 1 2 -1",   // bad id
             "1 touch began 1 2 3 4",  // too much
             "1 touch began nan 2",
             "1 touch began 1 inf",
             "1 tap 1",
             "1 tap 1 2 3 4",
             "1 key back",  // no phase
             "1 key down",  // no name
             "1 key back pressed",
             "1 alert",
             "1 alert 0",
             "1 alert x",
             "1 alert 1 2",
             "1 quit now",
             "99999999999999999999999 quit",
         }) {
        std::optional<ScriptEvent> e;
        std::string error;
        EXPECT_FALSE(parseScriptLine(line, e, error)) << line;
        EXPECT_FALSE(error.empty()) << line;
    }
}

TEST(Script, SortsByFrameKeepingFileOrderAndNamesTheBadLine) {
    std::string error;
    // The frames come in as 3, 1, 3, 1, so the result must be tap, quit, a, b: events of equal
    // frame keep their file order. The "\r" must not stick to the word "down", and the last line
    // needs no newline.
    auto events =
        parseScript("3 key a down\n1 tap 1 1\n# c\n3 key b down\r\n1 quit", "s.txt", error);
    ASSERT_TRUE(events) << error;
    ASSERT_EQ(events->size(), 4u);
    EXPECT_EQ((*events)[0].kind, Kind::tap);
    EXPECT_EQ((*events)[1].kind, Kind::quit);
    EXPECT_EQ((*events)[2].key, "a");
    EXPECT_EQ((*events)[3].key, "b");

    EXPECT_FALSE(parseScript("1 tap 1 1\n\n2 tap 1\n", "dir/s.txt", error));
    EXPECT_EQ(error.rfind("dir/s.txt:3: ", 0), 0u) << error;
}

TEST(Script, FormattedLinesReadBackAsTheSameEvent) {
    std::vector<ScriptEvent> events;
    ScriptEvent touch;
    touch.frame = 12;
    touch.kind = Kind::touch;
    touch.touchPhase = TouchPhase::cancelled;
    touch.x = 1.0f / 3;  // needs every digit to come back the same
    touch.y = -0.1f;
    touch.touchId = 4;
    events.push_back(touch);
    ScriptEvent key;
    key.frame = 2;
    key.kind = Kind::key;
    key.key = "Keypad Enter";
    key.keyPhase = KeyPhase::up;
    events.push_back(key);
    ScriptEvent alert;
    alert.frame = 3;
    alert.kind = Kind::alert;
    alert.button = 2;
    events.push_back(alert);
    ScriptEvent quit;
    quit.frame = 9;
    quit.kind = Kind::quit;
    events.push_back(quit);

    // All fields are compared for each kind, so those that a line does not write, such as
    // touchPhase for a key, must come back with their defaults.
    for (const ScriptEvent& original : events) {
        std::string line = formatScriptLine(original);
        std::optional<ScriptEvent> back;
        std::string error;
        ASSERT_TRUE(parseScriptLine(line, back, error)) << line << ": " << error;
        ASSERT_TRUE(back);
        EXPECT_EQ(back->frame, original.frame) << line;
        EXPECT_EQ(back->kind, original.kind) << line;
        EXPECT_EQ(back->touchPhase, original.touchPhase) << line;
        EXPECT_EQ(back->keyPhase, original.keyPhase) << line;
        EXPECT_EQ(back->x, original.x) << line;  // bit for bit
        EXPECT_EQ(back->y, original.y) << line;
        EXPECT_EQ(back->touchId, original.touchId) << line;
        EXPECT_EQ(back->key, original.key) << line;
        EXPECT_EQ(back->button, original.button) << line;
    }
    // The round trip would accept any text that both sides agree on; this fixes the wording
    // itself, with the two-word name unquoted.
    EXPECT_EQ(formatScriptLine(key), "2 key Keypad Enter up");
}

TEST(Script, EventsAreHandedOutFrameByFrame) {
    // No script or record file is set here, yet open must succeed and leave frame 1 without events
    // or a quit.
    AppConfig config;
    Automation automation(config);
    std::string error;
    ASSERT_TRUE(automation.open(error)) << error;
    EXPECT_TRUE(automation.eventsAt(1).empty());
    EXPECT_FALSE(automation.recording());
    EXPECT_FALSE(automation.quitsAt(1));
}

}  // namespace
}  // namespace engine
