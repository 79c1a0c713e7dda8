/*
 * Drives the game executable from the tests: each run turns its options into one quoted shell
 * command, waits for it through std::system, and reads back the files the game left. A sandbox
 * owns a temporary folder in which settings, data and the XDG folders are shared by its runs,
 * while outputs go to a numbered folder per run. Settings must therefore be written before the run
 * that should see them. The free functions at the end search the parsed dumps and return pointers
 * into them.
 */
#include "e2e/e2e_util.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "engine/device_info.h"
#include "shell/device.h"
#include "shell/settings.h"
#include "shell/storage.h"

#ifndef TUMBLET_EXE
#error "TUMBLET_EXE must name the game executable"
#endif

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The preferences of a player who has been through the tutorial, stored as the game will read
// them under these settings, unless the data folder holds preferences already.
void writeTutorialSeen(const fs::path& dataDir, const fs::path& settingsFile) {
    // Leaves alone what an earlier run or the test itself stored, so progress carries over between
    // runs of one sandbox.
    if (fs::exists(dataDir / shell::kPrefFile)) return;
    // Only a plain file is read: a test may put a pipe in its place.
    const std::string text =
        fs::is_regular_file(settingsFile) ? readFile(settingsFile).value_or("{}") : "{}";
    // Text that does not parse falls back to default settings here, so a test can still hand the
    // game a malformed file.
    const shell::GameSettings settings = shell::parseSettings(text).value_or(shell::GameSettings{});
    const engine::DeviceInfo device = shell::applyOverrides(
        engine::desktopDeviceInfo(540, 960, shell::kDeviceIdKey), settings.device);
    // The device id and both keys come from the same settings file the game is given; preferences
    // stored under other values would not match what it looks for.
    shell::Storage storage(dataDir, device.deviceId, settings.storageKey, settings.cloudKey);
    storage.saveTable({{"sound", true}, {"tutorial", false}}, shell::kPrefFile);
}

}  // namespace

// The search resumes one character after the last match, not after its end, so "aa" is found twice
// in "aaa".
int countOf(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Only a file that cannot be opened gives nullopt; an empty one gives an empty string, and callers
// can tell the two apart.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const nlohmann::json& RunResult::dump(int frame) const {
    // Static because a reference is returned: a local object would be gone by the time the caller
    // reads it.
    static const nlohmann::json kEmpty = nlohmann::json::object();
    auto it = dumps.find(frame);
    return it == dumps.end() ? kEmpty : it->second;
}

// A closing newline adds no empty last line: "a\nb\n" gives two lines, while blank lines in
// between are kept.
std::vector<std::string> RunResult::outLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

Sandbox::Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "tumblet-e2e-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, hence the mutable string.
    if (char* made = mkdtemp(pattern.data())) dir_ = made;
    fs::create_directories(dataDir());
    writeSettingsText("{}");
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!dir_.empty()) fs::remove_all(dir_, ec);
}

void Sandbox::writeSettings(const nlohmann::json& settings) {
    writeSettingsText(settings.dump());
}

void Sandbox::writeSettingsText(const std::string& text) {
    writeFile(settingsFile(), text);
}

RunResult Sandbox::run(const RunOptions& options) {
    // Counting starts at 1, and tests rely on names such as "run1/shot2.png".
    const fs::path runDir = dir_ / ("run" + std::to_string(++runs_));
    fs::create_directories(runDir);
    if (!options.firstRun) writeTutorialSeen(dataDir(), settingsFile());

    std::vector<std::string> args = {TUMBLET_EXE, "--config", settingsFile().string(), "--seed",
                                     std::to_string(options.seed)};
    if (options.dataDirArg) args.insert(args.end(), {"--data-dir", dataDir().string()});
    // Goes right behind the executable, which must remain the first element.
    if (!options.windowed && options.display.empty()) args.insert(args.begin() + 1, "--headless");
    if (!options.script.empty()) {
        writeFile(runDir / "script.txt", options.script);
        args.insert(args.end(), {"--script", (runDir / "script.txt").string()});
    }
    if (options.frames > 0) args.insert(args.end(), {"--frames", std::to_string(options.frames)});
    for (int frame : options.dumps) {
        const auto path = runDir / ("dump" + std::to_string(frame) + ".json");
        args.insert(args.end(), {"--dump", std::to_string(frame) + ":" + path.string()});
    }
    for (int frame : options.screenshots) {
        const auto path = runDir / ("shot" + std::to_string(frame) + ".png");
        args.insert(args.end(), {"--screenshot", std::to_string(frame) + ":" + path.string()});
    }
    if (options.trace) args.insert(args.end(), {"--trace", (runDir / "trace.jsonl").string()});
    if (!options.window.empty()) args.insert(args.end(), {"--window", options.window});
    args.insert(args.end(), options.extraArgs.begin(), options.extraArgs.end());

    // The user's own folders stay out of it. Appended piece by piece: GCC 12 takes a chain of
    // string concatenations here for an overlapping copy (-Werror=restrict) in optimised builds.
    // A run that hangs (waiting on a pipe, say) fails its test instead of stopping the suite.
    std::string command;
    // Runs in the background with its process id kept in a shell variable, so the end of the
    // command can kill it; its own limit is 120 seconds, whatever the game's is.
    if (!options.alongside.empty()) {
        // Stopped when the game has ended, whatever it was waiting for.
        command += "DISPLAY=";
        command += quote(options.display);
        command += " timeout 120 sh -c ";
        command += quote(options.alongside);
        command += " >";
        command += quote((runDir / "alongside.log").string());
        command += " 2>&1 </dev/null & alongside=$!; ";
    }
    command += "timeout --kill-after=5 " + std::to_string(options.timeoutSeconds) + " env";
    if (!options.display.empty()) {
        command += " DISPLAY=";
        command += quote(options.display);
        command += " SDL_AUDIODRIVER=dummy";
    } else if (options.windowed) {
        command += " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";
    }
    // These lie in the sandbox rather than in the run's folder, so a remembered window state
    // reaches the next run.
    for (const auto& [name, folder] : {std::pair{"XDG_CONFIG_HOME", "config"},
                                       {"XDG_CACHE_HOME", "cache"},
                                       {"XDG_DATA_HOME", "xdgdata"},
                                       {"XDG_STATE_HOME", "state"}}) {
        command += ' ';
        command += name;
        command += '=';
        command += quote((dir_ / folder).string());
    }
    // Placed after the folders above because env applies assignments in order: a test can override
    // one of them.
    for (const std::string& variable : options.env) {
        command += ' ';
        command += quote(variable);
    }
    for (const std::string& arg : args) {
        command += ' ';
        command += quote(arg);
    }
    command += " >";
    command += quote((runDir / "stdout").string());
    command += " 2>";
    command += quote((runDir / "stderr").string());
    command += " </dev/null";
    // The game's status, once what ran beside it is over too.
    if (!options.alongside.empty())
        command += "; status=$?; kill $alongside 2>/dev/null; wait; exit $status";

    RunResult result;
    const int raw = std::system(command.c_str());
    // The raw value is a wait status, not an exit code: exit 2 arrives as 512 and has to be
    // unpacked.
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = readFile(runDir / "stdout").value_or("");
    result.err = readFile(runDir / "stderr").value_or("");
    for (int frame : options.dumps) {
        auto text = readFile(runDir / ("dump" + std::to_string(frame) + ".json"));
        if (!text) continue;
        // With exceptions off, a broken dump comes back as discarded and is left out, just like a
        // missing one.
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (!parsed.is_discarded()) result.dumps[frame] = std::move(parsed);
    }
    for (int frame : options.screenshots) {
        const auto path = runDir / ("shot" + std::to_string(frame) + ".png");
        // Only the path is kept, so the picture must be read before the sandbox is destroyed.
        if (fs::exists(path)) result.shots[frame] = path;
    }
    if (options.trace) {
        std::istringstream in(readFile(runDir / "trace.jsonl").value_or(""));
        for (std::string line; std::getline(in, line);) {
            auto parsed = nlohmann::json::parse(line, nullptr, false);
            if (!parsed.is_discarded()) result.trace.push_back(std::move(parsed));
        }
    }
    return result;
}

// An explicit stack replaces recursion. What is pushed last comes out first, so the overlay goes
// in before the root and children go in backwards: a root with children A (holding A1) and B
// yields root, A, A1, B. The pointers refer into the dump, which must outlive them.
std::vector<const nlohmann::json*> allObjects(const nlohmann::json& dump) {
    std::vector<const nlohmann::json*> out;
    std::vector<const nlohmann::json*> stack;
    // The overlay (engine views over the scenes) is drawn after the scenes' root.
    for (const char* tree : {"overlay", "root"})
        if (dump.contains(tree)) stack.push_back(&dump[tree]);
    while (!stack.empty()) {
        const nlohmann::json* object = stack.back();
        stack.pop_back();
        out.push_back(object);
        if (auto it = object->find("children"); it != object->end() && it->is_array()) {
            for (auto child = it->rbegin(); child != it->rend(); ++child) stack.push_back(&*child);
        }
    }
    return out;
}

// With duplicate names the scenes' root wins over the overlay, following the order of allObjects.
const nlohmann::json* findByName(const nlohmann::json& dump, const std::string& name) {
    for (const nlohmann::json* object : allObjects(dump)) {
        if (object->value("name", "") == name) return object;
    }
    return nullptr;
}

}  // namespace e2e
