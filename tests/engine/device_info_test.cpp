/*
 * Checks desktopDeviceInfo on small files in a temporary directory, so the expected model and id
 * do not depend on the computer; the last test reads the real sources. The id is a hash of the
 * machine id keyed by the app key, cut to 32 hex digits.
 */
#include "engine/device_info.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <fstream>

#include "common/temp_dir.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class DeviceInfoTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here keeps the test body from running. With an empty directory the
        // paths below would be relative to the working directory.
        ASSERT_FALSE(dir_.empty());
        sources_.productName = dir_ / "product_name";
        sources_.machineIds = {dir_ / "machine-id", dir_ / "dbus-machine-id"};
    }
    // The stream is a temporary, so the file is flushed and closed before the caller goes on to
    // read it.
    void write(const char* name, const char* content) { std::ofstream(dir_ / name) << content; }

    test_util::TempDir temp_;
    // Initialised from temp_, so it must stay declared after it.
    const fs::path& dir_ = temp_.path();
    DeviceSources sources_;
};

// Expected id: `printf machine | openssl dgst -sha256 -hmac appkey`, first 32 digits.
constexpr const char* kMachineId = "42788853009c76ed46e3fc8a8b33cd08";

TEST_F(DeviceInfoTest, ReadsTheMachineTrimmed) {
    write("product_name", "  ThinkPad X1 Carbon \n");
    // The expected id was computed without a newline, so this one must be trimmed before hashing.
    write("machine-id", "machine\n");
    DeviceInfo info = desktopDeviceInfo(1080, 1920, "appkey", sources_);
    EXPECT_EQ(info.model, "ThinkPad X1 Carbon");
    EXPECT_EQ(info.platform, SDL_GetPlatform());
    EXPECT_EQ(info.environment, "device");
    EXPECT_EQ(info.pixelWidth, 1080);
    EXPECT_EQ(info.pixelHeight, 1920);
    EXPECT_EQ(info.deviceId, kMachineId);
}

TEST_F(DeviceInfoTest, ModelIsLinuxWhenMissingOrBlank) {
    EXPECT_EQ(desktopDeviceInfo(1, 1, "k", sources_).model, "Linux");
    write("product_name", " \n");
    EXPECT_EQ(desktopDeviceInfo(1, 1, "k", sources_).model, "Linux");
}

TEST_F(DeviceInfoTest, FallsBackToTheDbusMachineId) {
    write("machine-id", "\n");  // present but empty counts as missing
    write("dbus-machine-id", "machine");
    EXPECT_EQ(desktopDeviceInfo(1, 1, "appkey", sources_).deviceId, kMachineId);
}

TEST_F(DeviceInfoTest, WithoutAMachineIdTheIdIsStillStableAndKeyed) {
    // Neither id file was written, so the id rests on a fallback that must repeat and still depend
    // on the key.
    std::string id = desktopDeviceInfo(1, 1, "appkey", sources_).deviceId;
    EXPECT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(desktopDeviceInfo(1, 1, "appkey", sources_).deviceId, id);
    EXPECT_NE(desktopDeviceInfo(1, 1, "otherkey", sources_).deviceId, id);
}

TEST(DesktopDeviceInfo, ThisMachineGivesAHashedId) {
    // The real values are unknown here, so only the length and repeatability of the id can be
    // checked.
    DeviceInfo info = desktopDeviceInfo(540, 960, "appkey");
    EXPECT_FALSE(info.model.empty());
    EXPECT_EQ(info.deviceId.size(), 32u);
    EXPECT_EQ(info.deviceId, desktopDeviceInfo(540, 960, "appkey").deviceId);
}

}  // namespace
}  // namespace engine
