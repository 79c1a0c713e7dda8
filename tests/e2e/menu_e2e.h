// Helpers for driving the main menu and its panels through the real executable: where each
// control lies (found once by probing runs, since the same input gives the same frames), taps on
// them by name, and lookups in a panel's part of a dump.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"

namespace e2e::menu {

// The settings every menu test runs with: the device id pinned (the tests read the records) and a
// cloud back end named, so that the settings panel shows its data buttons.
inline nlohmann::json menuSettings() {
    nlohmann::json settings = game::baseSettings();
    settings["services"]["cloudHost"] = "https://cloud.invalid";
    return settings;
}

// The first object named `name` in this object's subtree (depth first, itself included).
inline const nlohmann::json* findBelow(const nlohmann::json& object, const std::string& name) {
    if (object.value("name", "") == name) return &object;
    if (auto it = object.find("children"); it != object.end() && it->is_array()) {
        for (const nlohmann::json& child : *it) {
            if (const nlohmann::json* found = findBelow(child, name)) return found;
        }
    }
    return nullptr;
}

// The first object named `name` inside the first object named `within`, or nullptr.
inline const nlohmann::json* findIn(const nlohmann::json& dump, const std::string& within,
                                    const std::string& name) {
    const nlohmann::json* scope = findByName(dump, within);
    return scope ? findBelow(*scope, name) : nullptr;
}

struct Point {
    double x = 0, y = 0;
};

inline Point centreOf(const nlohmann::json& object) {
    const auto& b = object.at("bounds");
    return {(b[0].get<double>() + b[2].get<double>()) / 2,
            (b[1].get<double>() + b[3].get<double>()) / 2};
}

inline std::string tapAt(int frame, Point p, int id = 0) {
    return game::touchAt(frame, "began", p.x, p.y, id) +
           game::touchAt(frame, "ended", p.x, p.y, id);
}

// Where a control shows in a dump: the centre of its bounds; a failure when it is not there.
inline Point at(const nlohmann::json& dump, const std::string& within, const std::string& name) {
    const nlohmann::json* object =
        within.empty() ? findByName(dump, name) : findIn(dump, within, name);
    if (!object) {
        ADD_FAILURE() << "no " << name << " in " << (within.empty() ? "the dump" : within);
        return {};
    }
    return centreOf(*object);
}

// The menu and each panel at rest, as probing runs show them.
struct Map {
    nlohmann::json menu, upgrade, settings, description;
};

inline const Map& map() {
    static const Map probed = [] {
        Map m;
        Sandbox sandbox;
        sandbox.writeSettings(menuSettings());
        m.menu = sandbox.run({.frames = 5, .dumps = {5}}).dump(5);
        const Point upgrade = at(m.menu, "mainPage", "btnUpgrade");
        const Point settings = at(m.menu, "mainPage", "btnSettings");
        m.upgrade =
            sandbox.run({.script = tapAt(10, upgrade), .frames = 70, .dumps = {70}}).dump(70);
        m.settings =
            sandbox.run({.script = tapAt(10, settings), .frames = 70, .dumps = {70}}).dump(70);
        const Point icon = at(m.upgrade, "sceneUpgrade", "iconBounce");
        m.description =
            sandbox
                .run({.script = tapAt(10, upgrade) + tapAt(70, icon), .frames = 72, .dumps = {72}})
                .dump(72);
        return m;
    }();
    return probed;
}

// Taps on the controls of the menu and of the panels at rest.
inline std::string tapMenu(int frame, const std::string& name) {
    return tapAt(frame, at(map().menu, "mainPage", name));
}
inline std::string tapUpgrade(int frame, const std::string& name) {
    return tapAt(frame, at(map().upgrade, "sceneUpgrade", name));
}
inline std::string tapSettings(int frame, const std::string& name) {
    return tapAt(frame, at(map().settings, "sceneSettings", name));
}
inline std::string tapDescription(int frame, const std::string& name) {
    return tapAt(frame, at(map().description, "upgradeDescription", name));
}

// Whether a channel plays the sound file at the dump's frame.
inline bool playing(const nlohmann::json& dump, const std::string& file) {
    for (const nlohmann::json& channel : dump.value("audio", nlohmann::json::array())) {
        if (channel.value("playing", false) && channel.value("file", nlohmann::json()) == file)
            return true;
    }
    return false;
}

inline nlohmann::json channel(const nlohmann::json& dump, int number) {
    return dump.value("audio", nlohmann::json::array()).at(number - 1);
}

inline bool shown(const nlohmann::json& dump, const std::string& within, const std::string& name) {
    const nlohmann::json* object = findIn(dump, within, name);
    return object && object->value("visible", false);
}

inline std::string textIn(const nlohmann::json& dump, const std::string& within,
                          const std::string& name) {
    const nlohmann::json* object = findIn(dump, within, name);
    return object ? object->value("text", std::string("(no text)")) : "(missing)";
}

inline double xOf(const nlohmann::json& dump, const std::string& name) {
    const nlohmann::json* object = findByName(dump, name);
    return object ? object->value("x", -1e9) : -1e9;
}

}  // namespace e2e::menu
