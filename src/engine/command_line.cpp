/*
 * Turns argv into a filled CommandLine or an exit status. The loop splits an argument into a name
 * and perhaps a value, looks the name up in the engine's table and then among the game's extra
 * options, checks the value and stores it; the first problem ends the parse with a logged line.
 * Folders are settled only after the loop, from the options or else from the defaults in Files, so
 * the place of --data-dir on the line does not matter. The option tables feed both the parser and
 * the help text.
 */
#include "engine/command_line.h"

#include <algorithm>
#include <charconv>
#include <iostream>

#include "engine/files.h"
#include "engine/log.h"

namespace engine {

namespace {

struct BuiltIn {
    const char* name;
    const char* valueName;  // nullptr for a flag
    const char* help;
};

// The parser learns from this table only whether a name is known and whether it needs a value;
// what an option does is a branch in parseCommandLine(). An entry without a branch would be
// accepted and do nothing.
constexpr BuiltIn kOptions[] = {
    {"--headless", nullptr, "no window, no audio device, virtual clock, as fast as the CPU allows"},
    {"--data-dir", "DIR", "documents directory (saved records)"},
    {"--res-dir", "DIR", "resource directory (images, fonts, sounds)"},
    {"--config", "FILE", "settings file"},
    {"--seed", "N", "random seed"},
    {"--window", "WxH", "window (or virtual screen) size in pixels"},
    {"--script", "FILE", "play the timed input of a script"},
    {"--record", "FILE", "write the input played as a script"},
    {"--frames", "N", "stop after frame N"},
    {"--screenshot", "N:PATH", "write a PNG of frame N (repeatable)"},
    {"--dump", "N:PATH", "write the display state of frame N as JSON (repeatable)"},
    {"--trace", "PATH", "write one JSON line per frame with the scene's published state"},
    {"--start-scene", "NAME", "enter this scene instead of the first one"},
    {"--help", nullptr, "show this list and exit"},
    {"--version", nullptr, "show the version and exit"},
};

const BuiltIn* findBuiltIn(std::string_view name) {
    for (const BuiltIn& option : kOptions) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

const ExtraOption* findExtra(std::string_view name, const std::vector<ExtraOption>& extras) {
    for (const ExtraOption& option : extras) {
        if (name == option.name) return &option;
    }
    return nullptr;
}

void printHelp(std::ostream& out, const std::vector<ExtraOption>& extras) {
    out << "usage: tumblet [options]\n";
    auto line = [&](std::string_view name, std::string_view value, std::string_view help) {
        std::string left = "  ";
        left.append(name);
        if (!value.empty()) left.append(" ").append(value);
        // Help texts begin after 24 characters, or two spaces after a longer left part: "
        // --screenshot N:PATH" has 21 characters and is padded to 24, while one of 30 would be
        // padded to 32.
        left.resize(std::max<size_t>(left.size() + 2, 24), ' ');
        out << left << help << '\n';
    };
    for (const BuiltIn& option : kOptions) {
        line(option.name, option.valueName ? option.valueName : "", option.help);
    }
    for (const ExtraOption& option : extras) line(option.name, option.valueName, option.help);
}

// "N:PATH" with N >= 1 and a path.
std::optional<std::pair<int64_t, std::string>> parseFramePath(std::string_view text) {
    size_t colon = text.find(':');
    // The first colon splits, so the path may hold more of them: "12:a:b.png" is frame 12 and path
    // "a:b.png". With nothing before the colon, parseWholeNumber() refuses the empty number.
    if (colon == std::string_view::npos || colon + 1 == text.size()) return std::nullopt;
    auto frame = parseWholeNumber(text.substr(0, colon));
    if (!frame || *frame < 1) return std::nullopt;
    return std::pair{*frame, std::string(text.substr(colon + 1))};
}

// "WxH" with both positive.
std::optional<std::pair<int, int>> parseSize(std::string_view text) {
    size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto w = parseWholeNumber(text.substr(0, x));
    // The rest after the first "x" must be one number, so "640x480x2" fails on "480x2".
    auto h = parseWholeNumber(text.substr(x + 1));
    constexpr int64_t kMax = 16384;
    // The upper limit also keeps the casts to int below from losing digits.
    if (!w || !h || *w < 1 || *h < 1 || *w > kMax || *h > kMax) return std::nullopt;
    return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

}  // namespace

std::optional<int64_t> parseWholeNumber(std::string_view text) {
    int64_t value = 0;
    // from_chars would take a leading minus for a signed type, so the first character has to be a
    // digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops quietly at the first character that does not fit, so "12a" is caught by the
    // end pointer; a number too large for int64_t is caught by the error code.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Status 1 means that no resource folder was found; 2 covers bad arguments and an unknown
// documents folder. When an option is repeated the last value stands, except that --screenshot and
// --dump add to their lists.
std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                const std::vector<ExtraOption>& extras,
                                                std::ostream& out) {
    CommandLine line;
    std::string dataDir, resDir;
    auto fail = [&](const std::string& what) {
        log(LogLevel::error, what);
        return 2;
    };

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view name = arg;
        std::optional<std::string_view> inlineValue;
        // Only the first "=" splits, so "--data-dir=a=b" gives the value "a=b".
        if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            inlineValue = arg.substr(eq + 1);
        }
        const BuiltIn* builtIn = findBuiltIn(name);
        // The engine's names win: an extra option that shares one is listed in the help but not
        // reached here.
        const ExtraOption* extra = builtIn ? nullptr : findExtra(name, extras);
        if (!builtIn && !extra) {
            if (!arg.starts_with("-"))
                return fail("unexpected argument '" + std::string(arg) + "'");
            return fail("unknown option '" + std::string(name) + "' (see --help)");
        }
        const bool takesValue = builtIn ? builtIn->valueName != nullptr : !extra->valueName.empty();
        std::string_view value;
        if (takesValue) {
            if (inlineValue) {
                value = *inlineValue;
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like, and the increment keeps the
                // loop from reading it again as an option.
                value = argv[++i];
            } else {
                return fail(std::string(name) + " needs a value");
            }
        } else if (inlineValue) {
            return fail(std::string(name) + " takes no value");
        }
        auto bad = [&] {
            return fail("bad value for " + std::string(name) + ": '" + std::string(value) + "'");
        };
        // Refuses "--config=" and an empty next argument alike; the --seed branch relies on this
        // when it reads value[0].
        if (takesValue && value.empty()) return bad();

        if (extra) {
            // A flag gets here with an empty value, so its accepts function, if set, is called
            // with "" too.
            if (extra->accepts && !extra->accepts(value)) return bad();
            line.extra[extra->name] = std::string(value);
            continue;
        }

        AppConfig& app = line.app;
        // Help and version return from inside the loop: arguments before them have been checked,
        // later ones are not read, and no folder needs to exist.
        if (name == "--help") {
            printHelp(out, extras);
            return 0;
        } else if (name == "--version") {
            out << "tumblet " << TUMBLET_VERSION << '\n';
            return 0;
        } else if (name == "--headless") {
            app.headless = true;
        } else if (name == "--data-dir") {
            dataDir = value;
        } else if (name == "--res-dir") {
            resDir = value;
        } else if (name == "--config") {
            line.configFile = value;
        } else if (name == "--seed") {
            // Read as unsigned 64-bit instead of through parseWholeNumber(), whose int64_t would
            // cut off the upper half of the seeds.
            uint64_t seed = 0;
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seed);
            if (ec != std::errc() || end != value.data() + value.size() || value[0] == '-') {
                return bad();
            }
            app.seed = seed;
        } else if (name == "--window") {
            auto size = parseSize(value);
            if (!size) return bad();
            app.windowWidth = size->first;
            app.windowHeight = size->second;
        } else if (name == "--script") {
            app.scriptFile = value;
        } else if (name == "--record") {
            app.recordFile = value;
        } else if (name == "--frames") {
            auto frames = parseWholeNumber(value);
            if (!frames || *frames < 1) return bad();
            app.maxFrames = *frames;
        } else if (name == "--screenshot" || name == "--dump") {
            auto framePath = parseFramePath(value);
            if (!framePath) return bad();
            (name == "--dump" ? app.dumps : app.screenshots).push_back(std::move(*framePath));
        } else if (name == "--trace") {
            app.tracePath = value;
        } else if (name == "--start-scene") {
            line.startScene = value;
        }
    }

    if (!dataDir.empty()) {
        line.app.documentsDir = dataDir;
    } else if (auto documents = Files::defaultDocumentsDir()) {
        line.app.documentsDir = *documents;
    } else {
        // Never a shared temporary folder that is emptied at boot: the player says where.
        log(LogLevel::error,
            "no home folder is known (HOME is not set and the user has no entry in the password "
            "database): give the data folder with --data-dir DIR");
        return 2;
    }
    // Without a home, what is only cached goes beside the records, and the window's state is not
    // remembered.
    line.app.temporaryDir = Files::defaultTemporaryDir().value_or(line.app.documentsDir / ".cache");
    // A headless run gets no window state file, so it neither depends on nor changes what a
    // windowed run remembers.
    if (auto state = Files::defaultStateDir(); state && !line.app.headless)
        line.app.windowStateFile = *state / "window.json";
    // A start without its pictures and sounds stops here, saying where it looked.
    if (!resDir.empty()) {
        // With the error code a folder that cannot be examined counts as missing instead of
        // throwing.
        std::error_code ec;
        if (!std::filesystem::is_directory(resDir, ec)) {
            log(LogLevel::error, "no resource folder (looked in ", resDir, ")");
            return 1;
        }
        line.app.resourceDir = resDir;
    } else {
        std::vector<std::filesystem::path> looked;
        auto found = Files::findResourceDir(Files::executablePath(argc > 0 ? argv[0] : ""), looked);
        if (!found) {
            std::string places;
            for (const auto& place : looked)
                places += (places.empty() ? "" : ", ") + place.string();
            log(LogLevel::error, "no resource folder (looked in ",
                places.empty() ? "no place: the executable is unknown" : places, ")");
            return 1;
        }
        line.app.resourceDir = *found;
    }
    return line;
}

std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                const std::vector<ExtraOption>& extras) {
    return parseCommandLine(argc, argv, extras, std::cout);
}

}  // namespace engine
