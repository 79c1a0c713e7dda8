// Runs the real game executable headless in a sandbox of its own (data, config, cache), with a
// script, dumps and a trace, and gives back what it printed, its exit status and the files.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct RunOptions {
    std::string script = {};            // script text; none when empty
    int frames = 0;                     // --frames; 0 = none
    std::vector<int> dumps = {};        // frames to dump
    std::vector<int> screenshots = {};  // frames to screenshot (PNG files in the sandbox)
    bool trace = false;
    std::string window = {};                  // "WxH"; none when empty
    uint64_t seed = 1;                        // --seed
    std::vector<std::string> extraArgs = {};  // passed as they are, after the others
    std::vector<std::string> env = {};        // "NAME=value", added to the game's environment
    // The sandbox's data folder given with --data-dir; without it the game finds its own.
    bool dataDirArg = true;
    // A new player, with the tutorial ahead. Otherwise, when the data folder holds no preferences,
    // the run starts with those of a player who has been through it.
    bool firstRun = false;
    // A real window (and real-time frames) on SDL's dummy video and audio drivers in place of
    // --headless: the window's own habits, full screen and the remembered state, show there only.
    bool windowed = false;
    // A real window on this X display (":N", a virtual desktop of the test's own) in place of
    // --headless or the dummy drivers; the sound still goes to the dummy driver.
    std::string display = {};
    // A shell command run beside the game on that display (xdotool and the like), started with
    // it; the run waits for both.
    std::string alongside = {};
    int timeoutSeconds = 300;  // the run is killed after it: a hang fails instead of stopping
};

struct RunResult {
    int status = -1;  // exit status; -1 when it did not exit normally (a signal)
    std::string out, err;
    std::map<int, nlohmann::json> dumps;         // by frame; missing when not written
    std::map<int, std::filesystem::path> shots;  // by frame
    std::vector<nlohmann::json> trace;           // one per line
    std::vector<std::string> outLines() const;   // stdout, line by line

    // The dump of the frame; an empty object when it was not written (the test then fails on
    // what it looks for).
    const nlohmann::json& dump(int frame) const;
};

class Sandbox {
  public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path dataDir() const { return dir_ / "data"; }
    std::filesystem::path settingsFile() const { return dir_ / "settings.json"; }
    // The window's remembered state ($XDG_STATE_HOME/tumblet/window.json of every run).
    std::filesystem::path windowStateFile() const {
        return dir_ / "state" / "tumblet" / "window.json";
    }

    // The settings file every run is given (starts as "{}"); a raw text may be malformed.
    void writeSettings(const nlohmann::json& settings);
    void writeSettingsText(const std::string& text);

    // Runs the game once; runs in one sandbox share its data directory.
    RunResult run(const RunOptions& options);

  private:
    std::filesystem::path dir_;
    int runs_ = 0;
};

// The whole file, or nothing.
std::optional<std::string> readFile(const std::filesystem::path& path);
// How often `part` stands in `text`, overlaps counted.
int countOf(const std::string& text, const std::string& part);

// Every object of the dump's trees (depth first, the scenes' root and then the overlay).
std::vector<const nlohmann::json*> allObjects(const nlohmann::json& dump);
// The first object of the dump with this display name, or nullptr.
const nlohmann::json* findByName(const nlohmann::json& dump, const std::string& name);

}  // namespace e2e
