// Helpers for driving runs of "sceneGame" through the real executable: scripted launches found by
// a first probing run (same seed and input give the same frames), trace lookups, objects of a
// dump by name, and the records read back with the game's own storage.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"
#include "shell/settings.h"
#include "shell/storage.h"

namespace e2e::game {

inline constexpr const char* kDeviceId = "e2e-game-device";

// Settings that pin the device id, so that the test can read the records the game writes.
inline nlohmann::json baseSettings() {
    return {{"device", {{"id", kDeviceId}}}};
}

inline RunOptions gameRun(std::string script, int frames) {
    RunOptions options;
    options.script = std::move(script);
    options.frames = frames;
    options.trace = true;
    options.extraArgs = {"--start-scene", "sceneGame"};
    return options;
}

// The trace line of a frame, or an empty object.
inline const nlohmann::json& traceAt(const RunResult& result, int frame) {
    static const nlohmann::json kEmpty = nlohmann::json::object();
    for (const nlohmann::json& line : result.trace) {
        if (line.value("frame", -1) == frame) return line;
    }
    return kEmpty;
}

// The first frame from `from` on whose end the power marker stands at the offset.
inline std::optional<int> frameWithMarker(const RunResult& result, double offset, int from) {
    for (const nlohmann::json& line : result.trace) {
        const int frame = line.value("frame", -1);
        if (frame >= from && std::abs(line.value("powerOffset", -1.0) - offset) < 1e-3) {
            return frame;
        }
    }
    return std::nullopt;
}

inline std::optional<int> firstFrame(const RunResult& result, const char* flag) {
    for (const nlohmann::json& line : result.trace) {
        if (line.value(flag, false)) return line.value("frame", -1);
    }
    return std::nullopt;
}

// A grab of the stem and a release in the same frame: a launch at angle 0.
inline std::string releaseAt(int frame) {
    return std::to_string(frame) + " touch began 330 785\n" + std::to_string(frame) +
           " touch ended 330 785\n";
}

inline std::string touchAt(int frame, const char* phase, double x, double y, int id = 0) {
    return std::to_string(frame) + " touch " + phase + " " + std::to_string(x) + " " +
           std::to_string(y) + " " + std::to_string(id) + "\n";
}

// The stem grabbed at frame 30 and dragged to `angle` (negative is upwards) over frames 31 to
// 38, held there.
inline std::string aimTo(double angle) {
    constexpr double kPi = 3.14159265358979;
    std::string script = touchAt(30, "began", 330, 785);
    for (int k = 1; k <= 8; ++k) {
        const double a = angle * k / 8 * kPi / 180;
        script += touchAt(30 + k, "moved", 150 + 180 * std::cos(a), 785 + 180 * std::sin(a));
    }
    return script;
}

inline std::string releaseAimed(double angle, int frame) {
    constexpr double kPi = 3.14159265358979;
    const double a = angle * kPi / 180;
    return touchAt(frame, "ended", 150 + 180 * std::cos(a), 785 + 180 * std::sin(a));
}

// A long flight: 20 degrees up at full power, the booster held from just after the launch
// (found by a first run of the aiming); empty when the marker never reached full power.
inline std::string longFlight(Sandbox& sandbox) {
    auto aiming = sandbox.run(gameRun(aimTo(-20), 90));
    auto full = frameWithMarker(aiming, 171, 40);
    if (!full) return {};
    return aimTo(-20) + releaseAimed(-20, *full + 1) + touchAt(*full + 3, "began", 270, 400, 1);
}

// The long flight played once headless in a window of the given size, and how it ended: the
// frame of the launch, the first frame over and the score (all 0 when there was no flight).
struct PlayedFlight {
    std::string script;
    int launch = 0;  // the first frame launched
    int end = 0;     // the first frame over
    double score = 0;
};

inline PlayedFlight playLongFlight(Sandbox& sandbox, const std::string& window) {
    PlayedFlight f;
    f.script = longFlight(sandbox);
    if (f.script.empty()) return f;
    RunOptions options = gameRun(f.script, 1500);
    options.window = window;
    auto result = sandbox.run(options);
    f.launch = firstFrame(result, "isLaunched").value_or(0);
    f.end = firstFrame(result, "isRunOver").value_or(0);
    f.score = traceAt(result, f.end).value("score", -1.0);
    return f;
}

// A tap on an object of the dump, at the centre of its bounds; empty when it is not there.
inline std::string tapOn(const nlohmann::json& dump, const std::string& name, int frame) {
    const nlohmann::json* object = findByName(dump, name);
    if (!object || !object->contains("bounds")) return {};
    const auto& b = (*object)["bounds"];
    const double x = (b[0].get<double>() + b[2].get<double>()) / 2;
    const double y = (b[1].get<double>() + b[3].get<double>()) / 2;
    return touchAt(frame, "began", x, y) + touchAt(frame, "ended", x, y);
}

inline bool visibleIn(const nlohmann::json& dump, const std::string& name) {
    const nlohmann::json* object = findByName(dump, name);
    return object && object->value("visible", false);
}

inline std::string textOf(const nlohmann::json& dump, const std::string& name) {
    const nlohmann::json* object = findByName(dump, name);
    return object ? object->value("text", std::string("(no text)")) : "(missing)";
}

// Every object of the dump with this display name, in draw order.
inline std::vector<const nlohmann::json*> allNamed(const nlohmann::json& dump,
                                                   const std::string& name) {
    std::vector<const nlohmann::json*> out;
    for (const nlohmann::json* object : allObjects(dump)) {
        if (object->value("name", "") == name) out.push_back(object);
    }
    return out;
}

// The game's storage over the sandbox's data folder, with the keys of the default settings.
inline shell::Storage storageOf(const Sandbox& sandbox) {
    return shell::Storage(sandbox.dataDir(), kDeviceId, shell::GameSettings::kDefaultStorageKey,
                          shell::GameSettings::kDefaultCloudKey);
}

inline std::optional<shell::Record> readRecord(const Sandbox& sandbox, const char* name) {
    return storageOf(sandbox).loadTable(name);
}

inline bool writeRecord(const Sandbox& sandbox, const shell::Record& record, const char* name) {
    return storageOf(sandbox).saveTable(record, name);
}

// Runs played by the game itself from "sceneGame", each told on a line of its own.
inline RunOptions autoplay(int runs, uint64_t seed) {
    RunOptions options;
    options.seed = seed;
    options.extraArgs = {"--start-scene", "sceneGame", "--autoplay", std::to_string(runs)};
    return options;
}

// A line "run N score S powerups P frames F" of an autoplay.
struct RunLine {
    int run = 0;
    int64_t score = 0;
    int powerUps = 0;
    int frames = 0;  // flown, from the launch to the end
};

inline std::optional<RunLine> runLine(const std::string& line) {
    static const std::regex kLine(R"(run (\d+) score (\d+) powerups (\d+) frames (\d+))");
    std::smatch m;
    if (!std::regex_match(line, m, kLine)) return std::nullopt;
    return RunLine{std::stoi(m[1]), std::stoll(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

// Every run line of the output, in order.
inline std::vector<RunLine> runLines(const RunResult& result) {
    std::vector<RunLine> lines;
    for (const std::string& line : result.outLines()) {
        if (auto run = runLine(line)) lines.push_back(*run);
    }
    return lines;
}

inline int countLines(const RunResult& result, const std::string& line) {
    int n = 0;
    for (const std::string& l : result.outLines()) n += l == line;
    return n;
}

}  // namespace e2e::game
