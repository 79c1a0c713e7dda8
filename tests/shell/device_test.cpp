/*
 * Checks how the engine's description of a device becomes the shell's flags. The model name picks
 * the platform family, the pixel size decides isTall, and the environment decides isSimulator.
 * Overrides are applied to the description itself, so they can come before classification.
 */
#include "shell/device.h"

#include <gtest/gtest.h>

#include "shell/settings.h"

namespace {

// The platform stays "Linux" even for iPhone models, so the expected flags can only come from the
// model name.
engine::DeviceInfo info(std::string model, int width = 1080, int height = 1920) {
    engine::DeviceInfo out;
    out.model = std::move(model);
    out.platform = "Linux";
    out.environment = "device";
    out.pixelWidth = width;
    out.pixelHeight = height;
    out.deviceId = "id-1";
    return out;
}

TEST(Device, ClassifiesByModelName) {
    struct Case {
        const char* model;
        bool apple, iPad, android, google, kindle, nook;
        const char* os;
    };
    // Android with isGoogle is the fallback for unknown and empty names, and isGoogle excludes
    // Kindle and Nook. An iPad also counts as Apple. "Kindle Fire HD" falls to Google although
    // "Kindle Fire" does not, so a plain prefix match would break that row.
    const Case cases[] = {
        {"iPhone7,2", true, false, false, false, false, false, "iOS"},
        {"iPad3,4", true, true, false, false, false, false, "iOS"},
        {"iPod touch", true, false, false, false, false, false, "iOS"},
        {"Kindle Fire", false, false, true, false, true, false, "Android"},
        {"WFJWI", false, false, true, false, true, false, "Android"},
        {"KFTT", false, false, true, false, true, false, "Android"},
        {"Kindle Fire HD", false, false, true, true, false, false, "Android"},
        {"Nook Color", false, false, true, false, false, true, "Android"},
        {"BNRV200", false, false, true, false, false, true, "Android"},
        {"Nexus 5", false, false, true, true, false, false, "Android"},
        {"Linux", false, false, true, true, false, false, "Android"},
        {"", false, false, true, true, false, false, "Android"},
        // Letter case counts.
        {"ipad", false, false, true, true, false, false, "Android"},
        {"iphone", false, false, true, true, false, false, "Android"},
        {"kftt", false, false, true, true, false, false, "Android"},
        {"nook", false, false, true, true, false, false, "Android"},
        {"bnrv200", false, false, true, true, false, false, "Android"},
        {"wfjwi", false, false, true, true, false, false, "Android"},
    };
    for (const Case& c : cases) {
        const shell::Device d = shell::classifyDevice(info(c.model), "android-unit", "apple-unit");
        EXPECT_EQ(d.isApple, c.apple) << c.model;
        EXPECT_EQ(d.is_iPad, c.iPad) << c.model;
        EXPECT_EQ(d.isAndroid, c.android) << c.model;
        EXPECT_EQ(d.isGoogle, c.google) << c.model;
        EXPECT_EQ(d.isKindleFire, c.kindle) << c.model;
        EXPECT_EQ(d.isNook, c.nook) << c.model;
        EXPECT_EQ(d.deviceOS, c.os) << c.model;
        // The ad unit depends only on whether the device is Apple's, so Kindle and Nook share the
        // Android one.
        EXPECT_EQ(d.adMobUnitId, c.apple ? "apple-unit" : "android-unit") << c.model;
        EXPECT_EQ(d.deviceID, "id-1");
    }
}

TEST(Device, TallIsStrictlyMoreThanOneAndAHalf) {
    // The ratio is height over width: 960 / 640 is exactly 1.5 and not tall, while 1921 / 1080 is
    // about 1.78.
    EXPECT_FALSE(shell::classifyDevice(info("x", 640, 960), "", "").isTall);  // exactly 1.5
    EXPECT_TRUE(shell::classifyDevice(info("x", 640, 1136), "", "").isTall);  // 1.775
    EXPECT_TRUE(shell::classifyDevice(info("x", 1080, 1921), "", "").isTall);
    EXPECT_FALSE(shell::classifyDevice(info("x", 1536, 2048), "", "").isTall);  // 1.33
    // A width of zero must give false; a bare floating-point division would yield infinity and
    // count as tall.
    EXPECT_FALSE(shell::classifyDevice(info("x", 0, 960), "", "").isTall);
}

TEST(Device, SimulatorComesFromTheEnvironment) {
    auto simulator = info("iPhone");
    simulator.environment = "simulator";
    EXPECT_TRUE(shell::classifyDevice(simulator, "", "").isSimulator);
    EXPECT_FALSE(shell::classifyDevice(info("iPhone"), "", "").isSimulator);
}

TEST(Device, OverridesReplaceOnlyWhatTheyGive) {
    // Only the model and the height are set; the fields left unset must keep the values from info.
    shell::DeviceOverrides overrides;
    overrides.model = "KFOT";
    overrides.pixelHeight = 2400;
    const auto out = shell::applyOverrides(info("Linux"), overrides);
    EXPECT_EQ(out.model, "KFOT");
    EXPECT_EQ(out.pixelHeight, 2400);
    EXPECT_EQ(out.pixelWidth, 1080);
    EXPECT_EQ(out.platform, "Linux");
    EXPECT_EQ(out.deviceId, "id-1");
}

}  // namespace
