// The certificates loaded beside the start are the ones an HTTPS peer is checked against: the
// real tumblet-server over HTTPS, with its own certificate prepared or another one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/temp_dir.h"
#include "e2e/server_process.h"
#include "engine/http.h"

namespace {

TEST(PreparedCertificates, AreTheOnlyOnesAPeerIsCheckedAgainst) {
    e2e::ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    test_util::TempDir dir;
    const std::filesystem::path other = dir.path() / "other.pem";
    ASSERT_TRUE(e2e::makeLoopbackCertificate(other, dir.path() / "other.key"));
    const struct {
        const char* name;
        std::filesystem::path certificates;
        bool trusted;
    } cases[] = {{"the server's own", server.certFile(), true}, {"another one", other, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Http http;
        http.prepareTls(c.certificates.string(), "");
        // Asked for at once, while the certificates may still be loading.
        std::optional<engine::HttpResponse> answer;
        http.request({.url = server.url() + "/"},
                     [&answer](const engine::HttpResponse& r) { answer = r; });
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!answer && std::chrono::steady_clock::now() < giveUp) {
            http.poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.trusted) << answer->error;
        if (!c.trusted) {
            EXPECT_NE(answer->error.find("certificate"), std::string::npos) << answer->error;
        }
    }
}

}  // namespace
