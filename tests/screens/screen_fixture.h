// The screens' test app with the shell's context, and lookups in the display dump (what a player
// would see).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "screens/screen_app.h"
#include "shell/context.h"

namespace screens::testing {

class ScreenFixture : public ::testing::Test {
  protected:
    static constexpr const char* kDeviceId = "screens-test-device";

    void SetUp() override {
        ASSERT_TRUE(screen.ok);
        engine::DeviceInfo platform;
        platform.deviceId = kDeviceId;
        platform.platform = "Linux";
        platform.model = "Linux";
        context = std::make_unique<shell::Context>(*app, shell::GameSettings{}, platform);
    }
    void TearDown() override { app->scenes().destroyAll(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) app->runFrame();
    }
    void tap(float x, float y) {
        app->injectTouch(0, engine::TouchPhase::began, x, y);
        app->injectTouch(0, engine::TouchPhase::ended, x, y);
    }

    // The display trees of the dump: the scenes' root, then the overlay.
    nlohmann::json dump() {
        const nlohmann::json all = nlohmann::json::parse(app->dumpJson());
        return nlohmann::json::array({all["root"], all["overlay"]});
    }
    // Every object of the dump, depth first, that passes the test.
    static void collect(const nlohmann::json& object,
                        const std::function<bool(const nlohmann::json&)>& wanted,
                        std::vector<nlohmann::json>& out) {
        if (!object.is_object()) {
            for (const auto& item : object) collect(item, wanted, out);
            return;
        }
        if (wanted(object)) out.push_back(object);
        if (auto children = object.find("children"); children != object.end())
            for (const auto& child : *children) collect(child, wanted, out);
    }
    std::vector<nlohmann::json> named(const nlohmann::json& from, const std::string& name) {
        std::vector<nlohmann::json> out;
        collect(
            from, [&](const nlohmann::json& o) { return o.value("name", "") == name; }, out);
        return out;
    }
    // The first object of that name, or an empty object.
    nlohmann::json find(const nlohmann::json& from, const std::string& name) {
        auto all = named(from, name);
        return all.empty() ? nlohmann::json::object() : all.front();
    }
    // The names of the list rows that are drawn, in order ("row1", "row2", ...).
    std::vector<std::string> rowNames(const nlohmann::json& from) {
        std::vector<nlohmann::json> rows;
        collect(
            from,
            [](const nlohmann::json& o) {
                const std::string name = o.value("name", "");
                return o.value("type", "") == "group" && name.rfind("row", 0) == 0 &&
                       name.size() > 3 && std::isdigit(static_cast<unsigned char>(name[3]));
            },
            rows);
        std::vector<std::string> names;
        for (const auto& r : rows) names.push_back(r["name"]);
        return names;
    }

    screens_test::ScreenApp screen;
    engine::App* app = &screen.app;
    assets::Assets* assets = &screen.assets;
    const test_util::TempDir& dir = screen.dir;
    std::unique_ptr<shell::Context> context;
};

}  // namespace screens::testing
