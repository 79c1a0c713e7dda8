// The cloud back end end to end: the game's own online modules in a headless App against the real
// tumblet-server process over HTTPS (its SQLite file in a temporary folder, a certificate made
// here), and the game executable's start-up against a loopback event endpoint.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/scripted_peer.h"
#include "common/url_opener_stub.h"
#include "e2e/e2e_util.h"
#include "e2e/game_e2e.h"
#include "e2e/server_process.h"
#include "online/cloud_controller.h"
#include "online/cloud_wire.h"
#include "online/facebook_controller.h"
#include "shell/context.h"
#include "shell/headless_app.h"

namespace e2e {
namespace {

using nlohmann::json;
using test_util::ScriptedPeer;

// Both Game and the sandboxed runs use this id, so a second Game with a fresh folder still counts
// as the same device. The expected event bodies are also built from it.
constexpr const char* kDevice = "e2e-cloud-device";

// Compared whole after each round trip, so a lost, added or changed key fails the test. The 0 for
// point also shows that a zero value comes back as a value and is not dropped.
const json kUpgrades = {{"bounce", 3}, {"energy", 1}, {"gravity", 2},    {"point", 0},
                        {"power", 4},  {"spore", 1},  {"powerUpLeft", 6}};

// One start of the game's online side: a fresh data folder, the cloud pointed at `host`.
struct Game {
    // Builds the modules in dependency order: the settings and device id must be complete before
    // the Context takes them, and the cloud controller needs both the Context and the login.
    // Nothing is sent here; a test starts its own upload or restore.
    explicit Game(const std::string& host, const std::string& caFile) {
        shell::GameSettings settings;
        settings.services.raw["cloudHost"] = host;
        // An empty path leaves the key out altogether, which is how the relay test starts its
        // game.
        if (!caFile.empty()) settings.services.raw["cloudCaFile"] = caFile;
        engine::DeviceInfo info;
        info.deviceId = kDevice;
        context = std::make_unique<shell::Context>(*h.app, settings, info);
        context->preferences.loadPref();
        facebook = std::make_unique<online::FacebookController>(*context);
        facebook->load();
        // Assigned after load(), so this login stands whatever load() found. It lives in memory
        // only: a test that wants it on the disk must save record "b" itself.
        facebook->facebookSettings = {
            {"access_token", "token-1"}, {"id", "501"}, {"name", "Ann"}, {"email", "ann@x.y"}};
        cloud = std::make_unique<online::CloudController>(*context, *facebook);
        cloud->load();
    }
    // Runs frames until no cloud request is outstanding. The 1 ms sleep gives the network real
    // time, because headless frames take none. After 30 s it gives up without reporting anything,
    // so a stuck request shows up in the expectations that follow the call.
    void settle() const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (cloud->outstanding() > 0 && std::chrono::steady_clock::now() < deadline) {
            h.app->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Runs one frame more once the count is zero, and also when it was zero from the start, so
        // a call always advances the game by at least one frame.
        h.app->runFrame();
    }
    // Reads from storage, not from a controller's memory. An absent record gives an empty
    // optional, while an emptied one gives an empty JSON object; the tests rely on telling the two
    // apart.
    std::optional<shell::Record> record(const char* name) const {
        return context->storage.loadTable(name);
    }

    // The declaration order matters: members are destroyed from the last to the first, so the
    // cloud controller goes before the login and the Context it was built on, and the app goes
    // last.
    shell_test::HeadlessApp h;
    std::unique_ptr<shell::Context> context;
    std::unique_ptr<online::FacebookController> facebook;
    std::unique_ptr<online::CloudController> cloud;
};

// The first Game lives in its own block, so its app and folder are gone before the server is
// killed. What the second Game reads can then only have come through the restarted server.
TEST(CloudEndToEnd, AnUploadIsRestoredOnAFreshDataFolderAfterAServerCrash) {
    ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    {
        Game first(server.url(), server.certFile().string());
        ASSERT_TRUE(first.cloud->configured());
        first.context->storage.saveTable(kUpgrades, "u");
        // The fractions are deliberate: the restored scores are expected as whole numbers, rounded
        // to the nearest, so 1234.4 returns as 1234 and 87.6 as 88.
        first.context->storage.saveTable({{"highScoreX", 1234.4}, {"highScoreY", 87.6}}, "a");
        int done = 0;
        first.cloud->saveDataToServer({.text = "Uploading Data", .callFunction = [&] { ++done; }});
        // Checked before any frame has run: the loading screen must appear within the call itself,
        // not when the request gets going.
        EXPECT_TRUE(first.h.app->loading().shown());
        EXPECT_EQ(first.h.app->loading().caption(), "Uploading Data");
        first.settle();
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(first.h.app->loading().shown());
        EXPECT_FALSE(first.h.app->alerts().isOpen());
    }
    // What was acknowledged is on the disk, even when the server dies without closing anything.
    ASSERT_TRUE(server.restartAfterCrash()) << server.errors();

    // The address is asked for again after the restart instead of being kept from the first Game.
    Game second(server.url(), server.certFile().string());
    // Shows that the folder really starts without the record, so the equality after the restore
    // cannot be met by leftovers.
    EXPECT_FALSE(second.record("u"));
    second.cloud->restoreDataFromServer({.text = "Restoring Data"});
    EXPECT_EQ(second.h.app->loading().caption(), "Restoring Data");
    second.settle();
    EXPECT_EQ(second.record("u"), kUpgrades);
    EXPECT_EQ(second.record("a"), (json{{"highScoreX", 1234}, {"highScoreY", 88}}));
    EXPECT_FALSE(second.h.app->loading().shown());
}

// The first upload gives the server 900 and 50. The second sends 100 and 70 with sync, and the
// local record becomes the better value of each score separately: 900 from the server and 70 from
// the game.
TEST(CloudEndToEnd, AnUploadWithSyncOverwritesTheLocalRecords) {
    ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    Game game(server.url(), server.certFile().string());
    game.context->storage.saveTable(kUpgrades, "u");
    game.context->storage.saveTable({{"highScoreX", 900}, {"highScoreY", 50}}, "a");
    game.cloud->saveDataToServer({.silence = true});
    game.settle();

    // A worse local best (a reset, another run): the server's best comes back.
    game.context->storage.saveTable({{"highScoreX", 100}, {"highScoreY", 70}}, "a");
    // This counter is expected to stay at 0: an upload with sync does not run callFunction, unlike
    // the plain uploads in the other tests, where it runs once.
    int called = 0;
    game.cloud->saveDataToServer(
        {.silence = true, .sync = true, .callFunction = [&] { ++called; }});
    EXPECT_FALSE(game.h.app->loading().shown()) << "a silent upload shows nothing";
    game.settle();
    EXPECT_EQ(game.record("a"), (json{{"highScoreX", 900}, {"highScoreY", 70}}));
    EXPECT_EQ(game.record("u"), kUpgrades);
    EXPECT_EQ(called, 0);
}

TEST(CloudEndToEnd, TwoTransportFailuresThenASuccessAreThreeAttemptsWithOneEnvelope) {
    ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    // Between the game and the server: drops the first two connections, then passes the request.
    ScriptedPeer relay({ScriptedPeer::Step::forward});
    relay.push({ScriptedPeer::Step::drop});
    relay.push({ScriptedPeer::Step::drop});
    // Sends the game's request on to the real server over HTTPS. The body goes unchanged and the
    // three signing headers are copied, because the signature covers the method, path, time and
    // body; a rebuilt request would no longer match it.
    relay.setForwarder([&](const ScriptedPeer::Request& request) {
        httplib::Client client(server.url());
        client.set_ca_cert_path(server.certFile().string());
        client.enable_server_certificate_verification(true);
        httplib::Headers headers;
        for (const char* name : {online::cloud_wire::kKeyHeader, online::cloud_wire::kTimeHeader,
                                 online::cloud_wire::kSignatureHeader}) {
            // The leading line break ties the match to the start of a header line, so the name is
            // not found inside another header's value. The value then runs from the end of this
            // prefix to the next line break.
            const std::string prefix = std::string("\r\n") + name + ": ";
            const size_t at = request.head.find(prefix);
            if (at == std::string::npos) continue;
            const size_t from = at + prefix.size();
            headers.emplace(name,
                            request.head.substr(from, request.head.find("\r\n", from) - from));
        }
        auto answer = client.Post("/code/Tumblet", headers, request.body, "application/json");
        // When the real server gives no answer, the connection is dropped, so the game sees a
        // transport failure and not an invented status.
        if (!answer) return ScriptedPeer::Step{ScriptedPeer::Step::drop};
        return ScriptedPeer::Step{ScriptedPeer::Step::answer, answer->status, answer->body};
    });

    Game game(relay.url(), "");
    game.context->storage.saveTable(kUpgrades, "u");
    int done = 0;
    ::testing::internal::CaptureStdout();
    game.cloud->saveDataToServer({.text = "Uploading Data", .callFunction = [&] { ++done; }});
    game.settle();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const auto requests = relay.requests();
    // The peer also records the requests it dropped, so two drops and one forwarded request make
    // three.
    ASSERT_EQ(requests.size(), 3u);
    // The bodies must match byte for byte: a retry sends the envelope that was already built and
    // does not encrypt the data again.
    EXPECT_EQ(requests[1].body, requests[0].body);
    EXPECT_EQ(requests[2].body, requests[0].body);
    EXPECT_EQ(done, 1) << out;
    // Three attempts leave only two blocks of output. Each dropped attempt adds the attempting
    // line and its failure record, and the successful third adds nothing.
    EXPECT_EQ(out,
              std::string("attempting to save data\n") +
                  "Message is : Please check your network connection\nApp Error code is : null\n"
                  "Http Error code is null\nDetail is : null\n" +
                  "attempting to save data\n" +
                  "Message is : Please check your network connection\nApp Error code is : null\n"
                  "Http Error code is null\nDetail is : null\n");

    // The server kept it: a restore elsewhere gives it back.
    Game other(server.url(), server.certFile().string());
    other.cloud->restoreDataFromServer({});
    other.settle();
    EXPECT_EQ(other.record("u"), kUpgrades);
}

TEST(CloudEndToEnd, TheUpdateOrderShowsTheAlertThenOpensTheStoreAndEnds) {
    // The minimum is above the version 7 that the settings panel test puts in its own request, so
    // the server answers this upload with an update order.
    ServerProcess server({{"minClientVersion", 8},
                          {"storeLinks",
                           {{"apple", "https://store.example/apple/tumblet"},
                            {"google", "https://store.example/google/tumblet"}}}});
    ASSERT_TRUE(server.running()) << server.errors();
    Game game(server.url(), server.certFile().string());
    game.context->storage.saveTable(kUpgrades, "u");
    game.cloud->saveDataToServer({.text = "Uploading Data"});
    game.settle();
    ASSERT_EQ(game.h.app->alerts().open().size(), 1u);
    const engine::AlertInfo alert = game.h.app->alerts().open()[0];
    EXPECT_EQ(alert.title, "New Version");
    EXPECT_EQ(alert.message, "Please update your game.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    // The alert alone must not end the game; the exit is requested only once the button has been
    // pressed.
    EXPECT_FALSE(game.h.app->exitRequested());
    // The stub has to be in place before the alert is answered, because the answer is what starts
    // the opener. Set later, the real command would be run.
    test_util::UrlOpenerStub opener(game.h.dir.path());
    game.h.app->urlOpener().setCommand(opener.program().string());
    game.h.app->alerts().answer(1);
    EXPECT_TRUE(game.h.app->exitRequested());
    // The opener runs as a separate process, so its call may not be recorded yet when the answer
    // returns. The loop stops as soon as none is running, or after 5000 rounds of at least 1 ms,
    // about five seconds.
    for (int i = 0; i < 5000 && game.h.app->urlOpener().running() > 0; ++i) {
        game.h.app->runFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Exactly one link is opened, the one for Android, the system the game also names in its
    // start-up event. The other link is still kept, as the next check shows.
    EXPECT_EQ(opener.calls(), std::vector<std::string>{"1:https://store.example/google/tumblet"});
    EXPECT_EQ(game.cloud->storeLinks()["apple"], "https://store.example/apple/tumblet");
    EXPECT_EQ(game.record("u"), kUpgrades) << "an update order changes no record";
}

TEST(CloudEndToEnd, ATokenTheGraphRefusesEmptiesTheRecordsAfterTheAlert) {
    // The Graph knows one token only.
    httplib::Server graph;
    // Stands in for the Graph: the token good gets a profile with id 501, the same id as in the
    // login, and every other token gets a 400 with an error object.
    graph.Get("/v1/me", [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("access_token") == "good") {
            res.set_content(R"({"id":"501","name":"Ann"})", "application/json");
        } else {
            res.status = 400;
            res.set_content(R"({"error":{"type":"OAuthException"}})", "application/json");
        }
    });
    // The port is bound before the tumblet-server process starts, because its number goes into
    // that server's configuration. Connections are served once the thread below listens.
    const int port = graph.bind_to_any_port("127.0.0.1");
    std::thread graphThread([&] { graph.listen_after_bind(); });
    ServerProcess server(json{{"graphBase", "http://127.0.0.1:" + std::to_string(port) + "/v1"}});
    ASSERT_TRUE(server.running()) << server.errors();

    Game game(server.url(), server.certFile().string());
    game.context->storage.saveTable(kUpgrades, "u");
    game.context->storage.saveTable({{"highScoreX", 5}, {"highScoreY", 5}}, "a");
    // Game keeps the login in memory only, so it is stored here to give the refusal a record "b"
    // to empty.
    game.context->storage.saveTable(game.facebook->facebookSettings, "b");
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    game.cloud->saveDataToServer({.text = "Uploading Data"});
    game.settle();
    ASSERT_EQ(game.h.app->alerts().open().size(), 1u);
    EXPECT_EQ(game.h.app->alerts().open()[0].title, "Invalid Request");
    EXPECT_EQ(game.record("u"), kUpgrades) << "nothing changes before the alert closes";
    // Answered while the output is still captured, so whatever is printed during the emptying is
    // searched for secrets as well.
    game.h.app->alerts().answer(1);
    const std::string printed = ::testing::internal::GetCapturedStdout() +
                                ::testing::internal::GetCapturedStderr() + server.errors();
    for (const std::string& secret :
         {std::string("token-1"), std::string(online::cloud_wire::kDefaultAppKey),
          std::string(online::cloud_wire::kDefaultSecretKey),
          std::string(shell::GameSettings::kDefaultCloudKey)}) {
        EXPECT_EQ(printed.find(secret), std::string::npos) << "printed a secret:\n" << printed;
    }
    // The records are overwritten with empty objects, not removed: a removed one would give an
    // empty optional and fail here.
    EXPECT_EQ(game.record("u"), json::object());
    EXPECT_EQ(game.record("a"), json::object());
    EXPECT_EQ(game.record("b"), json::object());
    EXPECT_TRUE(game.h.app->exitRequested());

    // The token's owner is served.
    Game owner(server.url(), server.certFile().string());
    owner.facebook->facebookSettings["access_token"] = "good";
    owner.context->storage.saveTable(kUpgrades, "u");
    int done = 0;
    owner.cloud->saveDataToServer({.callFunction = [&] { ++done; }});
    owner.settle();
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(owner.h.app->alerts().isOpen());
    // listen_after_bind returns only after stop(), so joining first would wait for ever.
    graph.stop();
    graphThread.join();
}

TEST(CloudEndToEnd, TheServerRefusesWhatTheGameDidNotSign) {
    ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    namespace wire = online::cloud_wire;
    const std::string body = R"({"data":"x"})";
    // Always signs the outer body but sends the third argument, so passing a different text
    // imitates a body changed after signing. Without an answer it returns -1, which no HTTP status
    // equals.
    auto post = [&](int64_t stamp, const std::string& secret, const std::string& sent) {
        httplib::Client client(server.url());
        client.set_ca_cert_path(server.certFile().string());
        client.enable_server_certificate_verification(true);
        const std::string t = std::to_string(stamp);
        httplib::Headers headers = {
            {wire::kKeyHeader, wire::kDefaultAppKey},
            {wire::kTimeHeader, t},
            {wire::kSignatureHeader, wire::signature(secret, "POST", "/code/Tumblet", t, body)}};
        auto answer = client.Post("/code/Tumblet", headers, sent, "application/json");
        return answer ? answer->status : -1;
    };
    using namespace std::chrono;
    const int64_t now = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    // A 400 is the good outcome here: the signature passed and only the content, which is no valid
    // envelope, was turned down. A 401 would mean the request stopped at the signature.
    EXPECT_EQ(post(now, wire::kDefaultSecretKey, body), 400) << "signed: on to the envelope";
    // The signature is correct for this stamp, so the hour of age is the only reason for the
    // refusal.
    EXPECT_EQ(post(now - 3600, wire::kDefaultSecretKey, body), 401) << "stale";
    EXPECT_EQ(post(now, std::string(64, '0'), body), 401) << "another secret";
    EXPECT_EQ(post(now, wire::kDefaultSecretKey, R"({"data":"y"})"), 401) << "body changed";
    // One byte over the limit. This body does not match the signature either, so 413 in place of
    // 401 shows that the size is checked first.
    EXPECT_EQ(post(now, wire::kDefaultSecretKey, std::string(wire::kMaxRequestBytes + 1, ' ')), 413)
        << "too large";
}

// The game started as a process that runs until it is told to stop: headless frames take no
// real time, so the loopback answer is awaited here rather than counted in frames.
class RunningGame {
  public:
    explicit RunningGame(const Sandbox& sandbox, const std::string& script = {})
        : out_(sandbox.dir() / "running.out"), err_(sandbox.dir() / "running.err") {
        // All paths are turned into strings before the fork, so the child only sets its
        // environment, redirects its output and starts the game.
        const std::string data = sandbox.dataDir().string();
        const std::string config = sandbox.settingsFile().string();
        const std::string scriptFile = (sandbox.dir() / "running.script").string();
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on the disk before the child can open it.
        std::ofstream(scriptFile) << script;
        const std::string out = out_.string();
        const std::string err = err_.string();
        const std::string home = (sandbox.dir() / "home").string();
        pid_ = fork();
        if (pid_ == 0) {
            // Points the configuration, cache and data folders into the sandbox, so the game does
            // not touch those of the user running the tests.
            setenv("XDG_CONFIG_HOME", home.c_str(), 1);
            setenv("XDG_CACHE_HOME", home.c_str(), 1);
            setenv("XDG_DATA_HOME", home.c_str(), 1);
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
                _exit(126);
            execl(TUMBLET_EXE, TUMBLET_EXE, "--headless", "--data-dir", data.c_str(), "--config",
                  config.c_str(), "--script", scriptFile.c_str(), static_cast<char*>(nullptr));
            // Reached only when execl failed. _exit skips the exit handlers and buffered output
            // the child inherited from the test process.
            _exit(127);
        }
    }
    ~RunningGame() {
        // A failed fork leaves -1 here, and kill with -1 would signal every process the user may
        // signal, so the destructor must stop first.
        if (pid_ <= 0) return;
        // The game gets no chance to save or finish anything, so a test has to wait for the effect
        // it wants before the object leaves scope. waitpid then collects the dead process.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Waits until the game printed the text (on standard error with `onErr`); false after 30 s.
    bool waitFor(const std::string& text, bool onErr = false) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // The whole file is read again on each pass, so text printed before the call counts
            // too. A file the child has not created yet reads as empty.
            if (readFile(onErr ? err_ : out_).value_or("").find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::string out() const { return readFile(out_).value_or(""); }
    std::string err() const { return readFile(err_).value_or(""); }

  private:
    std::filesystem::path out_, err_;
    pid_t pid_ = -1;
};

TEST(CloudEndToEnd, StartUpPostsTheRunEventWithoutWaitingAndQuitsCleanly) {
    ScriptedPeer events({ScriptedPeer::Step::answer, 200, "ok"});
    Sandbox sandbox;
    sandbox.writeSettings({{"device", {{"id", kDevice}}},
                           {"services",
                            {{"usageHost", "127.0.0.1:" + std::to_string(events.port())},
                             {"cloudHost", "http://127.0.0.1:9"}}}});
    {
        RunningGame game(sandbox);
        // Waiting for the printed answer proves the request was received and answered before the
        // peer's list is read and the game is killed.
        EXPECT_TRUE(game.waitFor("logger : ok\n")) << game.out();
    }
    const auto requests = events.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, std::string("deviceOS=Android&deviceID=") + kDevice + "&e=run");

    // An endpoint that never answers: the frames run and the game quits with the post pending.
    ScriptedPeer silent({ScriptedPeer::Step::hang});
    sandbox.writeSettings(
        {{"device", {{"id", kDevice}}},
         {"services", {{"usageHost", "127.0.0.1:" + std::to_string(silent.port())}}}});
    // run() comes back only when the game has ended, so status 0 and ten trace entries show that
    // the unanswered post held up neither the frames nor the exit.
    RunResult run = sandbox.run({.frames = 10, .trace = true});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.trace.size(), 10u);
    EXPECT_EQ(run.out.find("logger"), std::string::npos);
    // No key of the built-in account appears anywhere.
    for (const std::string& text : {run.out, run.err}) {
        EXPECT_EQ(text.find(online::cloud_wire::kDefaultSecretKey), std::string::npos);
        EXPECT_EQ(text.find(online::cloud_wire::kDefaultAppKey), std::string::npos);
    }
}

// Until the condition holds; false after 30 s.
template <class Test>
bool eventually(Test test) {
    // The condition is tried at once and then every 20 ms. The deadline is looked at only between
    // tries, so a slow condition, such as a request to the server, can run past it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST(CloudEndToEnd, TheSettingsPanelsUploadAndRestoreRoundTripThroughTheServer) {
    ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    json settings = game::baseSettings();
    settings["services"] = {{"cloudHost", server.url()},
                            {"cloudCaFile", server.certFile().string()}};
    const json login = {
        {"access_token", "token-1"}, {"id", "501"}, {"name", "Ann"}, {"email", "ann@x.y"}};
    const json best = {{"highScoreX", 4321}, {"highScoreY", 210}};

    Sandbox first;
    first.writeSettings(settings);
    ASSERT_TRUE(game::writeRecord(first, kUpgrades, "u"));
    ASSERT_TRUE(game::writeRecord(first, best, "a"));
    ASSERT_TRUE(game::writeRecord(first, login, "b"));

    // Where the buttons are: the menu's settings button, then the panel's data buttons.
    RunResult menu = first.run({.frames = 5, .dumps = {5}});
    // The button's place is read from a dump of the running menu, so the test holds no
    // coordinates. The panel's buttons exist only after this tap, hence the second run that
    // replays it and dumps at 70.
    const std::string openSettings = game::tapOn(menu.dump(5), "btnSettings", 10);
    ASSERT_FALSE(openSettings.empty());
    RunResult panel = first.run({.script = openSettings, .frames = 70, .dumps = {70}});
    ASSERT_TRUE(game::visibleIn(panel.dump(70), "upload")) << "the back end is configured";
    const std::string upload = game::tapOn(panel.dump(70), "upload", 70);
    const std::string restore = game::tapOn(panel.dump(70), "restore", 70);

    // The server's copy, asked for the way the game asks.
    const shell::Storage storage = game::storageOf(first);
    // Fetches the stored copy independently of any running game. It gives nothing when the server
    // does not answer, the reply is no JSON object or its result is not Success, so it can be
    // polled until an upload arrives.
    auto backup = [&]() -> std::optional<json> {
        const json request = {{"state", "restoredata"},
                              {"deviceID", game::kDeviceId},
                              {"version", 7},
                              {"token", "token-1"},
                              {"id", "501"}};
        const std::string body = json{{"data", *storage.encryptCon(request.dump())}}.dump();
        using namespace std::chrono;
        const std::string stamp =
            std::to_string(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
        namespace wire = online::cloud_wire;
        httplib::Client client(server.url());
        client.set_ca_cert_path(server.certFile().string());
        client.enable_server_certificate_verification(true);
        auto answer = client.Post(
            "/code/Tumblet",
            {{wire::kKeyHeader, wire::kDefaultAppKey},
             {wire::kTimeHeader, stamp},
             {wire::kSignatureHeader,
              wire::signature(wire::kDefaultSecretKey, "POST", "/code/Tumblet", stamp, body)}},
            body, "application/json");
        if (!answer) return std::nullopt;
        // Parsing without exceptions turns a malformed reply into a discarded value, which fails
        // the is_object check below and does not throw.
        const json reply = json::parse(answer->body, nullptr, false);
        if (!reply.is_object() || reply.value("result", "") != "Success") return std::nullopt;
        // Two layers come off in turn: the reason text is decrypted with the storage, then
        // openPayload opens the result with the device id.
        const std::string payload = online::CloudController::openPayload(
            storage.decryptCon(reply.value("reason", "")), game::kDeviceId);
        return json::parse(payload, nullptr, false);
    };
    // The server has nothing for this login yet, so a copy found later must come from the upload
    // button.
    EXPECT_FALSE(backup());
    {
        RunningGame game(first, openSettings + upload);
        EXPECT_TRUE(eventually([&] { return backup().has_value(); }));
    }
    // The server's copy is one flat object: the seven upgrade keys and the two scores side by
    // side, nine in all.
    json expected = kUpgrades;
    expected.update(best);
    EXPECT_EQ(backup(), expected);

    // A fresh data folder with only the login: the restore button brings the records back.
    Sandbox second;
    second.writeSettings(settings);
    ASSERT_TRUE(game::writeRecord(second, login, "b"));
    {
        // The taps measured in the first sandbox are used again, since both sandboxes share the
        // same settings.
        RunningGame game(second, openSettings + restore);
        // The best is stored first, then the upgrades: the game lives until both are.
        EXPECT_TRUE(eventually([&] {
            return game::readRecord(second, "a") == best &&
                   game::readRecord(second, "u") == kUpgrades;
        })) << game.out();
    }
    // Read again after the game was killed, to show that both records are whole on the disk.
    EXPECT_EQ(game::readRecord(second, "a"), best);
    EXPECT_EQ(game::readRecord(second, "u"), kUpgrades);
}

// Every failed upload prints the same failure record; standard error says what happened: an
// unknown certificate, a refused redirect, an answer too large, a status of the server.
TEST(CloudEndToEnd, EachFailedUploadTellsItsCauseOnStandardError) {
    ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    ScriptedPeer failing({ScriptedPeer::Step::answer, 500, "{}"});
    // Twice the limit, so the answer is clearly over it: with the 1048576 bytes named in the
    // expected message, the body is 2097152 spaces.
    ScriptedPeer huge({ScriptedPeer::Step::answer, 200,
                       std::string(online::cloud_wire::kMaxAnswerBytes * 2, ' ')});
    httplib::Server moved;
    const int movedPort = moved.bind_to_any_port("127.0.0.1");
    ASSERT_GT(movedPort, 0);
    moved.Post("/code/Tumblet", [&](const httplib::Request&, httplib::Response& res) {
        // Status 307 tells a client to repeat the same method and body at the new address. Only
        // the host differs, as the port and path stay the same.
        res.set_redirect("http://127.0.0.2:" + std::to_string(movedPort) + "/code/Tumblet", 307);
    });
    std::thread serving([&] { moved.listen_after_bind(); });
    while (!moved.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const json login = {{"access_token", "token-1"}, {"id", "501"}, {"email", "ann@x.y"}};
    struct Case {
        const char* name;
        std::string host;
        std::string cause;  // after "the cloud request /code/Tumblet failed: "
    };
    const Case cases[] = {
        {"an unknown certificate", server.url(), "SSL certificate problem"},
        {"a refused redirect", "http://127.0.0.1:" + std::to_string(movedPort),
         "redirect of a request with a body or headers to another host"},
        {"an answer too large", huge.url(), "answer larger than 1048576 bytes"},
        {"a status of the server", failing.url(), "the server answered with status 500"},
    };
    std::string upload;  // the taps that open the settings panel and press its upload button
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox sandbox;
        json settings = game::baseSettings();
        // No certificate file is configured, which is what makes the real server's certificate
        // unknown in the first case. The other three do not get that far with a certificate.
        settings["services"] = {{"cloudHost", c.host}};
        sandbox.writeSettings(settings);
        ASSERT_TRUE(game::writeRecord(sandbox, login, "b"));
        // The taps are worked out in the first case and kept, because only the host differs
        // between cases. These two runs open the panel without pressing upload, so they cause no
        // failure of their own.
        if (upload.empty()) {
            RunResult menu = sandbox.run({.frames = 5, .dumps = {5}});
            const std::string open = game::tapOn(menu.dump(5), "btnSettings", 10);
            RunResult panel = sandbox.run({.script = open, .frames = 70, .dumps = {70}});
            upload = open + game::tapOn(panel.dump(70), "upload", 70);
            ASSERT_FALSE(upload.empty());
        }
        RunningGame game(sandbox, upload);
        EXPECT_TRUE(
            game.waitFor("tumblet: the cloud request /code/Tumblet failed: " + c.cause, true))
            << game.err();
        EXPECT_TRUE(game.waitFor("Message is : ")) << "the failure record is printed as ever";
    }
    moved.stop();
    serving.join();
}

// The start-up's event post carries a body and headers of its own: a redirect to another host
// (here another loopback address at the same port) takes neither there, while one to the same
// server is followed.
TEST(CloudEndToEnd, TheEventPostFollowsARedirectOnlyToTheSameServer) {
    httplib::Server events;
    const int port = events.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    const std::string elsewhere = "http://127.0.0.2:" + std::to_string(port) + "/taken";
    // Atomic because the test changes it between cases while the server's thread reads it in the
    // handler.
    std::atomic<bool> toSameServer = true;
    events.Post("/game/event.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(toSameServer ? "/game/moved.php" : elsewhere, 307);
    });
    events.Post("/game/moved.php", [](const httplib::Request& req, httplib::Response& res) {
        // The answer depends on the body, so the line the game prints tells whether the redirected
        // post still carried its data: moved if it did, no body if not.
        res.set_content(req.body == std::string("deviceOS=Android&deviceID=") + kDevice + "&e=run"
                            ? "moved"
                            : "no body",
                        "text/plain");
    });
    std::thread serving([&] { events.listen_after_bind(); });
    std::vector<std::string> taken;
    std::mutex takenMutex;
    httplib::Server other;
    other.Post("/taken", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(takenMutex);
        // Keeps the body and one header of a post that should not arrive, so a failure message
        // shows what was carried over.
        taken.push_back(req.body + " [" + req.get_header_value("Accept-Language") + "]");
        res.set_content("taken", "text/plain");
    });
    // The same port on a second loopback address, so the two servers differ by host alone.
    ASSERT_TRUE(other.bind_to_port("127.0.0.2", port));
    std::thread otherServing([&] { other.listen_after_bind(); });
    while (!events.is_running() || !other.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    struct Case {
        bool sameServer;
        const char* line;  // what the game prints of the answer: nothing when the post failed
    };
    for (const Case& c : {Case{true, "logger : moved\n"}, Case{false, "logger : \n"}}) {
        SCOPED_TRACE(c.sameServer ? "to the same server" : "to another host");
        // Must be set before the game starts, because the event is posted during start-up.
        toSameServer = c.sameServer;
        Sandbox sandbox;
        sandbox.writeSettings({{"device", {{"id", kDevice}}},
                               {"services", {{"usageHost", "127.0.0.1:" + std::to_string(port)}}}});
        RunningGame game(sandbox);
        EXPECT_TRUE(game.waitFor(c.line)) << game.out();
    }
    events.stop();
    other.stop();
    serving.join();
    otherServing.join();
    // Both server threads have been joined, so the list can be read without the mutex. The message
    // is evaluated only when the check fails, and then the list has a first element.
    EXPECT_TRUE(taken.empty()) << taken.front();
}

}  // namespace
}  // namespace e2e
