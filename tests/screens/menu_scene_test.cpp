/*
 * Drives the menu scene on a headless app and checks what its Facebook listener leaves on the
 * stage: which of the connect and logout buttons shows, and which toast text is up. The fixture
 * builds the app, the shell context, the online services and then the scene, each from what came
 * before it. A test either calls the listener directly with a JSON event, or taps the connect
 * button so that the Facebook module holds the listener itself. Results are read back from the
 * display tree by object name.
 */
#include "screens/menu_scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "online/services.h"
#include "screens/screen_app.h"
#include "screens/toast.h"
#include "shell/context.h"

namespace {

using nlohmann::json;

// Searches depth first and gives the first match. A removed object is no match itself, but its
// children are still searched.
const engine::DisplayObject* findNamed(const engine::DisplayObject& object,
                                       const std::string& name) {
    if (object.name() == name && !object.isRemoved()) return &object;
    if (const auto* group = dynamic_cast<const engine::Group*>(&object)) {
        for (int i = 0; i < group->numChildren(); ++i) {
            if (const auto* found = findNamed(*group->child(i), name)) return found;
        }
    }
    return nullptr;
}

shell::GameSettings withFacebook() {
    shell::GameSettings settings;
    settings.services.facebookAppId = "123456789012345";
    return settings;
}

// A menu on a headless app of its own, with the desktop's online modules and a Facebook
// application.
struct MenuFixture {
    explicit MenuFixture(std::string environment = "device")
        : context(s.app, withFacebook(),
                  engine::DeviceInfo{.model = "Linux",
                                     .platform = "Linux",
                                     .environment = std::move(environment),
                                     .deviceId = "menu-test"}),
          services(online::makeDesktopServices(context)) {
        // The factory captures this and runs only when the scene is entered, so the fixture must
        // stay at one address.
        s.app.scenes().registerScene("sceneMenu", [this] {
            return std::make_unique<screens::MenuScene>(context, *services, s.assets);
        });
        s.app.scenes().registerScene("elsewhere", [] { return std::make_unique<engine::Scene>(); });
        // Loading comes before the scene is entered, so the menu is created with the module
        // already loaded.
        services->facebook.load();
        s.app.scenes().gotoScene("sceneMenu");
        s.runFrames(2);
    }
    // The body runs before the members are destroyed, so the scenes go while the services and
    // context they were built with still exist.
    ~MenuFixture() { s.app.scenes().destroyAll(); }

    screens::MenuScene* menu() {
        return dynamic_cast<screens::MenuScene*>(s.app.scenes().find("sceneMenu"));
    }
    bool visible(const std::string& name) {
        // A missing object and a hidden one both give false. Only the object's own flag is read,
        // not those of its parents.
        const auto* object = findNamed(s.app.stage().root(), name);
        return object && object->visible();
    }
    // The text of the newest toast on the stage, or "" when none shows.
    std::string toast() {
        engine::Group& root = s.app.stage().root();
        // Toasts are direct children of the root and later ones lie on top, so walking down from
        // the last child meets the newest first.
        for (int i = root.numChildren() - 1; i >= 0; --i) {
            const auto* t = dynamic_cast<const screens::Toast*>(root.child(i));
            if (t && !t->isRemoved()) return t->text()->text();
        }
        return "";
    }

    // The declaration order matters: the context is built from the app and the services from the
    // context, and destruction runs the other way round.
    screens_test::ScreenApp s;
    shell::Context context;
    std::unique_ptr<online::Services> services;
};

// Each case gets a fixture of its own, so a login from one event cannot carry over into the next.
TEST(MenuFacebookListener, ShowsTheLoginStateAndTellsItsOutcome) {
    struct Case {
        json event;
        bool connect, logout;  // shown afterwards
        // An empty text means that no toast may show.
        const char* toast;
    };
    const Case cases[] = {
        {{{"type", "session"}, {"phase", "login"}}, false, true, ""},
        {{{"type", "session"}, {"phase", "loginCancelled"}}, true, false, "Login Failed"},
        {{{"type", "session"}, {"phase", "loginFailed"}}, true, false, "Login Failed"},
        {{{"type", "session"}, {"phase", "logout"}}, true, false, "Logout Successful"},
        {{{"type", "request"}, {"isError", false}, {"response", R"({"id":"42","name":"Ann"})"}},
         false,
         true,
         "Login Successful"},
        // Neither an answer with an error, nor one without an id, nor a dialog changes a thing.
        {{{"type", "request"}, {"isError", true}, {"response", R"({"id":"42"})"}}, true, false, ""},
        {{{"type", "request"}, {"isError", false}, {"response", R"({"name":"Ann"})"}},
         true,
         false,
         ""},
        {{{"type", "request"}, {"isError", false}, {"response", "not json"}}, true, false, ""},
        {{{"type", "dialog"}, {"name", "apprequests"}}, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.dump());
        MenuFixture f;
        ASSERT_TRUE(f.s.ok);
        ASSERT_TRUE(f.visible("btnFacebookConnect")) << "no stored login";
        f.menu()->facebookListener(c.event);
        EXPECT_EQ(f.visible("btnFacebookConnect"), c.connect);
        EXPECT_EQ(f.visible("btnFacebookLogout"), c.logout);
        EXPECT_EQ(f.toast(), c.toast);
    }
}

TEST(MenuFacebookListener, EventsThatComeAfterTheMenuIsGoneAreDropped) {
    MenuFixture f;
    ASSERT_TRUE(f.s.ok);
    // The connect button hands the menu's listener to the Facebook module, which keeps it.
    const auto* connect = findNamed(f.s.app.stage().root(), "btnFacebookConnect");
    ASSERT_NE(connect, nullptr);
    const engine::Bounds b = connect->contentBounds();
    // Both phases hit the middle of the button's bounds: from 100 to 300 the touch lands at 200.
    f.s.app.injectTouch(0, engine::TouchPhase::began, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    f.s.app.injectTouch(0, engine::TouchPhase::ended, (b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    f.s.runFrames(2);
    // Without an application id the login fails at once, and the module tells the menu.
    EXPECT_EQ(f.toast(), "Login Failed") << "the module passes its events on to the menu";
    EXPECT_TRUE(f.visible("btnFacebookConnect"));
    // The menu is left for another scene first, so that it is no longer the current one when it is
    // removed.
    f.s.app.scenes().gotoScene("elsewhere");
    f.s.app.scenes().removeScene("sceneMenu");
    f.s.runFrames(2);
    ASSERT_EQ(f.menu(), nullptr);
    f.s.runUntil(f.s.app.nowMs() + 4000);  // the first toast has gone
    ASSERT_EQ(f.toast(), "");
    // The module still has the listener it got from the tap. With the menu alive this event would
    // show "Logout Successful", as in the table above; now it must leave no toast.
    f.services->facebook.facebookListener({{"type", "session"}, {"phase", "logout"}});
    f.s.runFrames(2);
    EXPECT_EQ(f.toast(), "");
}

TEST(MenuScene, InTheSimulatorTheFacebookIdIsSimulator) {
    for (const char* environment : {"simulator", "device"}) {
        MenuFixture f(environment);
        ASSERT_TRUE(f.s.ok);
        EXPECT_EQ(f.services->facebook.facebookSettings.value("id", ""),
                  std::string(environment) == "simulator" ? "simulator" : "")
            << environment;
    }
}

}  // namespace
