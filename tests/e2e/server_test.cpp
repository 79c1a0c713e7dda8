// tumblet-server against clients that do not play fair, over real sockets: requests of the wrong
// shape, slow, idle and huge ones from several loopback addresses, a second server on its port,
// a slow Graph, a full disk and faulty settings. Each time an ordinary request of the game must
// still be served, and the server's log must say what happened.
#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "e2e/e2e_util.h"
#include "e2e/server_process.h"
#include "engine/crypto.h"
#include "online/cloud_wire.h"

namespace e2e {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
namespace wire = online::cloud_wire;

// The addresses the unfair clients come from; the ordinary request comes from 127.0.0.1.
std::string address(int i) {
    return "127.0.0." + std::to_string(2 + i);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each test opens many sockets.
void allowManyDescriptors() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
    setrlimit(RLIMIT_NOFILE, &limit);
    signal(SIGPIPE, SIG_IGN);
}

std::string envelope(const json& request) {
    auto sealed = engine::crypto::aes128CbcEncrypt(wire::kDefaultCloudKey, request.dump());
    return json{{"data", engine::crypto::base64Encode(sealed.value_or(""))}}.dump();
}

std::string stampNow() {
    using namespace std::chrono;
    return std::to_string(duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

httplib::Headers signedHeaders(const std::string& path, const std::string& body,
                               const std::string& stamp = stampNow(),
                               const std::string& secret = wire::kDefaultSecretKey,
                               const std::string& nonce = wire::makeNonce().value_or("")) {
    return {{wire::kKeyHeader, wire::kDefaultAppKey},
            {wire::kTimeHeader, stamp},
            {wire::kNonceHeader, nonce},
            {wire::kSignatureHeader, wire::signature(secret, "POST", path, stamp, nonce, body)}};
}

// The game's client, as far as the server can tell: signed requests on one connection.
struct GameClient {
    explicit GameClient(const ServerProcess& server, int timeoutSeconds = 10)
        : client(server.url()) {
        if (server.url().starts_with("https")) {
            client.set_ca_cert_path(server.certFile().string());
            client.enable_server_certificate_verification(true);
        }
        client.set_connection_timeout(timeoutSeconds);
        client.set_read_timeout(timeoutSeconds);
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
    }
    struct Answer {
        int status = -1;
        json body;
    };
    Answer post(const std::string& path, const std::string& body) {
        auto answer = client.Post(path, signedHeaders(path, body), body, "application/json");
        if (!answer) return {};
        return {answer->status, json::parse(answer->body, nullptr, false)};
    }
    Answer code(const json& request) { return post(wire::codePath("Tumblet"), envelope(request)); }
    httplib::Client client;
};

// The secret of a device's game.
std::string secretOf(const std::string& device) {
    return engine::crypto::sha256Hex("secret of " + device);
}

json saveRequest(const std::string& device) {
    json r = {{"state", wire::kSaveData},
              {"deviceID", device},
              {"version", 7},
              {"highScoreX", 120},
              {"highScoreY", 30},
              {"sync", true},
              {"deviceSecret", secretOf(device)}};
    for (const char* field : wire::kUpgradeFields) r[field] = 2;
    return r;
}

json worldRequest() {
    return {{"state", wire::kWorldScores}, {"deviceID", "ordinary"}, {"version", 7}};
}

// An ordinary request from a fresh connection: answered, and how long it took.
double ordinaryRequestSeconds(const ServerProcess& server) {
    GameClient game(server, 5);
    const auto start = Clock::now();
    const auto answer = game.code(worldRequest());
    if (answer.status != 200 || answer.body.value("result", "") != "Success") return 1e9;
    return secondsSince(start);
}

// A TCP connection from `source` to the server; -1 when it fails. Non-blocking ones may still
// be connecting.
int connectFrom(const std::string& source, int port, bool blocking = true) {
    const int fd = socket(AF_INET, SOCK_STREAM | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        if (fd >= 0) close(fd);
        return -1;
    }
    return fd;
}

bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// What the server sends until it closes the connection or `seconds` pass.
std::string readUntilClosed(int fd, double seconds) {
    std::string got;
    const auto start = Clock::now();
    while (secondsSince(start) < seconds) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    return got;
}

// The server's peak memory so far, in bytes.
size_t peakMemory(int pid) {
    const auto status = readFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    const size_t at = status.find("VmHWM:");
    return at == std::string::npos ? 0 : std::stoull(status.substr(at + 6)) * 1024;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    return out;
}

struct Finished {
    int status = -1;
    std::string out, err;
};

// Runs a program to its end, with what it printed; -1 when it had to be killed.
Finished runProcess(const std::vector<std::string>& args) {
    test_util::TempDir dir;
    const std::string outFile = (dir.path() / "out").string();
    const std::string errFile = (dir.path() / "err").string();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(outFile.c_str(), "w", stdout) || !freopen(errFile.c_str(), "w", stderr)) {
            _exit(126);
        }
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // A program that should have stopped at once but serves on is stopped here.
    int status = 0;
    const auto start = Clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (secondsSince(start) > 10) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outFile).value_or(""),
            readFile(errFile).value_or("")};
}

// A value of another type than the member's own.
json wrongValue(wire::MemberType type) {
    switch (type) {
        case wire::MemberType::text:
            return 1;
        case wire::MemberType::number:
            return "1";
        case wire::MemberType::boolean:
            return "yes";
    }
    return nullptr;
}

TEST(ServerEndToEnd, EveryMemberOfTheWrongTypeIsABadRequestAndTheStoreStaysUsable) {
    ServerProcess server(json{{"requestsPerMinutePerDevice", 100'000}}, false);
    ASSERT_TRUE(server.running()) << server.errors();
    GameClient game(server);
    std::vector<json> kinds;
    for (const char* kind : wire::kRequestKinds) {
        json request = saveRequest("typed-device");
        request["state"] = kind;
        for (const wire::MemberRule& rule : wire::kRequestMembers) {
            if (!request.contains(rule.name)) {
                request[std::string(rule.name)] = rule.type == wire::MemberType::text ? json("x")
                                                  : rule.type == wire::MemberType::number
                                                      ? json(1)
                                                      : json(true);
            }
        }
        kinds.push_back(request);
    }
    json anonymous = {{"device", "typed-device"}, {"os", "Android"}};
    kinds.push_back(anonymous);
    for (json request : kinds) {
        for (const wire::MemberRule& rule : wire::kRequestMembers) {
            const std::string name(rule.name);
            if (name == "state" && !request.contains("state")) continue;
            json wrong = request;
            wrong[name] = wrongValue(rule.type);
            EXPECT_EQ(game.code(wrong).status, 400)
                << request.value("state", "anonymous") << " with " << wrong[name] << " as " << name;
        }
    }
    for (const auto& [path, body] : std::vector<std::pair<std::string, json>>{
             {wire::kLinkPath, {{"accessToken", 5}}},
             {wire::kLinkPath, {{"accessToken", "t"}, {"userName", json::array()}}},
             {wire::kProfilesPath, {{"ids", "501"}}},
             {wire::kProfilesPath, {{"ids", {501}}}}}) {
        EXPECT_EQ(game.post(path, body.dump()).status, 400) << path << " " << body;
    }
    // The store took every one of them in its stride.
    const auto saved = game.code(saveRequest("typed-device"));
    EXPECT_EQ(saved.status, 200);
    EXPECT_EQ(saved.body.value("result", ""), "Success");
    EXPECT_EQ(game.code(worldRequest()).status, 200);
}

TEST(ServerEndToEnd, RefusalsSayOnlyWhatKindTheyAreAndTheLogSaysWhy) {
    ServerProcess server(json::object(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    httplib::Client client(server.url());
    const std::string path = wire::codePath("Tumblet");
    const std::string body = envelope(worldRequest());
    auto post = [&](const httplib::Headers& headers, const std::string& sent) {
        auto answer = client.Post(path, headers, sent, "application/json");
        return answer ? std::make_pair(answer->status, answer->body) : std::make_pair(-1, "");
    };
    const auto unsignedOne = post({}, body);
    const auto stale = post(signedHeaders(path, body, "1000"), body);
    const auto otherSecret =
        post(signedHeaders(path, body, stampNow(), std::string(64, 'a')), body);
    const auto changed = post(signedHeaders(path, body), body + " ");
    // The game's own request on a clock that is off learns the server's time, and only that.
    json staleBody = json::parse(stale.second);
    EXPECT_NEAR(staleBody.value(wire::kServerTimeMember, 0.0), std::stod(stampNow()), 5);
    staleBody.erase(wire::kServerTimeMember);
    for (const auto& refused :
         {unsignedOne, std::make_pair(stale.first, staleBody.dump()), otherSecret, changed}) {
        EXPECT_EQ(refused.first, 401);
        EXPECT_EQ(refused.second, unsignedOne.second) << "one text for every failed check";
    }
    const auto tooLarge =
        post(signedHeaders(path, body), std::string(wire::kMaxRequestBytes + 1, ' '));
    EXPECT_EQ(tooLarge.first, 413);
    EXPECT_EQ(json::parse(tooLarge.second).value("message", ""), "Bad Request")
        << "the game retries what reads so";

    // The log: one line per request with the address, the kind, the status and the time taken,
    // and the reason of each refusal; never a key, a secret or a payload.
    GameClient game(server);
    json request = saveRequest("logged-device");
    request["token"] = "secret-token-text";
    EXPECT_EQ(game.code(request).status, 200);
    const std::string log = server.errors();
    const auto all = lines(log);
    ASSERT_EQ(all.size(), 6u) << log;
    for (const std::string& line : all) EXPECT_NE(line.find(" 127.0.0.1 "), std::string::npos);
    EXPECT_NE(all[0].find(" 401 "), std::string::npos) << all[0];
    EXPECT_NE(all[0].find("unsigned"), std::string::npos) << all[0];
    EXPECT_NE(all[1].find("stale"), std::string::npos) << all[1];
    EXPECT_NE(all[2].find("bad signature"), std::string::npos) << all[2];
    EXPECT_NE(all[4].find(" 413 "), std::string::npos) << all[4];
    EXPECT_NE(all[5].find(" savedata 200 "), std::string::npos) << all[5];
    EXPECT_NE(all[5].find("ms"), std::string::npos) << all[5];
    for (const std::string& secret :
         {std::string(wire::kDefaultAppKey), std::string(wire::kDefaultSecretKey),
          std::string(wire::kDefaultCloudKey), std::string("secret-token-text"), body}) {
        EXPECT_EQ(log.find(secret), std::string::npos);
    }
}

TEST(ServerEndToEnd, AFullDiskIsAFailureWhoseCauseIsLogged) {
    ServerProcess server(json::object(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    // The database's shared memory takes 32 KiB; past twice that no file may grow.
    server.limitFileSize(64 * 1024);
    ASSERT_TRUE(server.restart()) << server.errors();
    GameClient game(server);
    int status = 200;
    for (int i = 0; i < 50 && status == 200; ++i) {
        status = game.code(saveRequest("full-disk-" + std::to_string(i))).status;
    }
    EXPECT_EQ(status, 500);
    const std::string log = server.errors();
    EXPECT_NE(log.find(" 500 "), std::string::npos) << log;
    EXPECT_NE(log.find("the store failed: "), std::string::npos) << log;
    EXPECT_NE(log.find("disk"), std::string::npos) << "the cause, from the database: " << log;
}

TEST(ServerEndToEnd, SigtermEndsTheServerCleanlyWhileItsThreadsRun) {
    for (int round = 0; round < 5; ++round) {
        ServerProcess server(json::object(), false);
        ASSERT_TRUE(server.running()) << server.errors();
        EXPECT_EQ(GameClient(server).code(worldRequest()).status, 200);
        server.stop();
        EXPECT_EQ(server.exitStatus(), 0) << "round " << round;
    }
}

TEST(ServerEndToEnd, ASecondServerOnTheSamePortStopsWithOneLine) {
    ServerProcess first(json::object(), false);
    ASSERT_TRUE(first.running()) << first.errors();
    test_util::TempDir dir;
    std::ofstream(dir.path() / "second.json")
        << json{{"port", first.port()}, {"database", (dir.path() / "second.sqlite").string()}};
    const auto [status, out, err] =
        runProcess({TUMBLET_SERVER_EXE, "--config", (dir.path() / "second.json").string()});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(lines(err).size(), 1u) << err;
    EXPECT_NE(err.find("in use"), std::string::npos) << err;
    EXPECT_EQ(ordinaryRequestSeconds(first) < 2, true) << "the first one serves on";
}

TEST(ServerEndToEnd, FaultySettingsStopTheStartWithOneLineNamingTheKey) {
    test_util::TempDir dir;
    struct Case {
        json settings;
        std::string named;
    };
    const Case cases[] = {
        {{{"databse", "x.sqlite"}}, "databse"},
        {{{"port", "8443"}}, "port"},
        {{{"workers", 0}}, "workers"},
        {{{"cloudKey", "short"}}, "cloudKey"},
        {{{"cloudKey", std::string(17, 'k')}}, "cloudKey"},
        {{{"storeLinks", {{"apple", 1}}}}, "storeLinks"},
        {{{"storeLinks", {{"windows", "x"}}}}, "storeLinks"},
    };
    const std::string file = (dir.path() / "server.json").string();
    for (const Case& c : cases) {
        std::ofstream(file) << c.settings.dump();
        for (const bool check : {true, false}) {
            std::vector<std::string> args = {TUMBLET_SERVER_EXE, "--config", file};
            if (check) args.push_back("--check-config");
            const auto [status, out, err] = runProcess(args);
            EXPECT_EQ(status, 1) << c.settings;
            EXPECT_EQ(lines(err).size(), 1u) << err;
            EXPECT_NE(err.find(c.named), std::string::npos) << err;
        }
    }
    std::ofstream(file) << json{{"cloudKey", "0123456789abcdef"}, {"workers", 4}}.dump();
    const auto [status, out, err] =
        runProcess({TUMBLET_SERVER_EXE, "--config", file, "--check-config"});
    EXPECT_EQ(status, 0) << err;
    EXPECT_EQ(out, "ok\n");
}

TEST(ServerEndToEnd, FortySlowClientsDoNotKeepAnOrdinaryRequestWaiting) {
    allowManyDescriptors();
    ServerProcess server(json::object(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    std::vector<int> slow;
    for (int i = 0; i < 40; ++i) {
        const int fd = connectFrom(address(i % 8), server.port());
        ASSERT_GE(fd, 0);
        sendAll(fd, "POST /code/Tumblet HTTP/1.1\r\nHost: x\r\n");
        slow.push_back(fd);
    }
    // One header line a second each, for longer than a request may take.
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int n = 0; n < 8 && !done; ++n) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            for (int fd : slow) sendAll(fd, "X-Slow: " + std::to_string(n) + "\r\n");
        }
    });
    for (int n = 0; n < 4; ++n) {
        EXPECT_LT(ordinaryRequestSeconds(server), 2.0) << "request " << n;
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    }
    // By now the slow ones have run out of time: the server answered 408 and closed them.
    for (int fd : slow) {
        EXPECT_NE(readUntilClosed(fd, 3).find("408"), std::string::npos);
        close(fd);
    }
    done = true;
    trickle.join();
}

TEST(ServerEndToEnd, AThousandIdleConnectionsDoNotKeepAnOrdinaryRequestWaiting) {
    allowManyDescriptors();
    ServerProcess server(json::object(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i) {
        const int fd = connectFrom(address(i % 20), server.port());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
    }
    for (int n = 0; n < 3; ++n) EXPECT_LT(ordinaryRequestSeconds(server), 2.0) << "request " << n;
    // Idle ones are closed after a short time.
    const auto start = Clock::now();
    readUntilClosed(idle.back(), 10);
    EXPECT_LT(secondsSince(start), 9.0);
    for (int fd : idle) close(fd);
}

TEST(ServerEndToEnd, TwoHundredIdleTlsConnectionsDoNotKeepAnOrdinaryRequestWaiting) {
    allowManyDescriptors();
    ServerProcess server;
    ASSERT_TRUE(server.running()) << server.errors();
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> tls(SSL_CTX_new(TLS_client_method()),
                                                          SSL_CTX_free);
    std::vector<int> idle;
    std::vector<std::unique_ptr<SSL, decltype(&SSL_free)>> sessions;
    for (int i = 0; i < 200; ++i) {
        const int fd = connectFrom(address(i % 10), server.port());
        ASSERT_GE(fd, 0) << i;
        idle.push_back(fd);
        // Half of them finish the TLS set-up and then say nothing; the others never begin it.
        if (i % 2 == 0) {
            sessions.emplace_back(SSL_new(tls.get()), SSL_free);
            SSL_set_fd(sessions.back().get(), fd);
            ASSERT_EQ(SSL_connect(sessions.back().get()), 1) << i;
        }
    }
    for (int n = 0; n < 3; ++n) EXPECT_LT(ordinaryRequestSeconds(server), 2.0) << "request " << n;
    // A set-up that never begins is given up after a short time.
    const auto start = Clock::now();
    readUntilClosed(idle[1], 10);
    EXPECT_LT(secondsSince(start), 9.0);
    sessions.clear();
    for (int fd : idle) close(fd);
}

TEST(ServerEndToEnd, AHugeChunkedBodyIsRefusedAsItArrivesNotAfter) {
    allowManyDescriptors();
    ServerProcess server(json::object(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    const std::string head =
        "POST /code/Tumblet HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";

    // A body a little over the cap, sent whole: refused with its status.
    const int small = connectFrom(address(0), server.port());
    ASSERT_GE(small, 0);
    ASSERT_TRUE(sendAll(small, head + chunk + chunk + "0\r\n\r\n"));
    EXPECT_NE(readUntilClosed(small, 5).find("HTTP/1.1 413"), std::string::npos);
    close(small);

    // 300 MiB from several clients at once: refused before it is buffered.
    std::vector<std::thread> senders;
    std::atomic<size_t> sent{0};
    for (int c = 0; c < 4; ++c) {
        senders.emplace_back([&, c] {
            const int fd = connectFrom(address(c), server.port());
            if (fd < 0) return;
            sendAll(fd, head);
            for (size_t n = 0; n < 300 * 16 / 4; ++n) {  // 300 MiB in 64 KiB chunks, over 4
                if (!sendAll(fd, chunk)) break;
                sent += chunk.size();
            }
            close(fd);
        });
    }
    for (auto& t : senders) t.join();
    EXPECT_LT(sent.load(), size_t{300} << 20) << "the server stopped them";
    EXPECT_LT(peakMemory(server.pid()), size_t{100} << 20);
    EXPECT_LT(ordinaryRequestSeconds(server), 2.0);
}

TEST(ServerEndToEnd, AFullBacklogNeverTurnsABurstOfNewConnectionsAway) {
    allowManyDescriptors();
    ServerProcess server(json::object(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    // While the server takes none of them, the system's queue alone must hold the burst.
    kill(server.pid(), SIGSTOP);
    std::vector<int> burst;
    for (int i = 0; i < 300; ++i)
        burst.push_back(connectFrom(address(i % 10), server.port(), false));
    int connected = 0;
    const auto start = Clock::now();
    for (int fd : burst) {
        pollfd p{fd, POLLOUT, 0};
        const int left = std::max(0, 500 - static_cast<int>(secondsSince(start) * 1000));
        int error = 0;
        socklen_t length = sizeof error;
        if (fd >= 0 && poll(&p, 1, left) == 1 &&
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
            ++connected;
        }
    }
    kill(server.pid(), SIGCONT);
    EXPECT_EQ(connected, 300);
    for (int fd : burst) close(fd);
    EXPECT_LT(ordinaryRequestSeconds(server), 2.0);
}

TEST(ServerEndToEnd, OneAddressCannotTakeEveryConnection) {
    allowManyDescriptors();
    ServerProcess server(json{{"connectionsPerAddress", 20}}, false);
    ASSERT_TRUE(server.running()) << server.errors();
    std::vector<int> held;
    for (int i = 0; i < 20; ++i) held.push_back(connectFrom(address(0), server.port()));
    const int over = connectFrom(address(0), server.port());
    EXPECT_NE(readUntilClosed(over, 3).find("HTTP/1.1 429"), std::string::npos);
    close(over);
    EXPECT_LT(ordinaryRequestSeconds(server), 2.0) << "another address is served";
    for (int fd : held) close(fd);
}

TEST(ServerEndToEnd, ASlowGraphKeepsNoRequestWithoutATokenWaiting) {
    // A Graph that takes ten seconds for every answer.
    httplib::Server graph;
    std::atomic<bool> stopping{false};
    graph.Get(R"(/v1/(me|debug_token))", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 100 && !stopping; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        res.set_content(R"({"id":"501","name":"Ann"})", "application/json");
    });
    graph.new_task_queue = [] { return new httplib::ThreadPool(64); };
    const int port = graph.bind_to_any_port("127.0.0.1");
    std::thread graphThread([&] { graph.listen_after_bind(); });
    {
        ServerProcess server(json{{"graphBase", "http://127.0.0.1:" + std::to_string(port) + "/v1"},
                                  {"facebookAppId", "1"},
                                  {"facebookAppToken", "app"}},
                             false);
        ASSERT_TRUE(server.running()) << server.errors();
        std::vector<std::thread> withToken;
        std::atomic<int> unavailable{0};
        const auto start = Clock::now();
        // As many as there are threads for the Graph, and as many again waiting for them.
        for (int i = 0; i < 16; ++i) {
            withToken.emplace_back([&, i] {
                GameClient game(server, 20);
                json request = saveRequest("graph-device-" + std::to_string(i));
                request["token"] = "token-" + std::to_string(i);
                const auto answer = game.code(request);
                if (answer.body.value("reason", "") == "graph unavailable") ++unavailable;
            });
        }
        // And one that leaves before its answer: the log still has a line for it.
        std::thread leaving([&] {
            json request = saveRequest("graph-device-leaving");
            request["token"] = "token-leaving";
            httplib::Client client(server.url());
            client.set_read_timeout(0, 500'000);
            client.Post(wire::codePath("Tumblet"),
                        signedHeaders(wire::codePath("Tumblet"), envelope(request)),
                        envelope(request), "application/json");
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int n = 0; n < 3; ++n) EXPECT_LT(ordinaryRequestSeconds(server), 2.0) << n;
        leaving.join();
        for (auto& t : withToken) t.join();
        EXPECT_EQ(unavailable.load(), 16) << "the server gave up on the Graph";
        EXPECT_LT(secondsSince(start), 9.5) << "well before the Graph would have answered twice";
        // The graph threads may still be busy with the one that left.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (countOf(server.errors(), "graph unavailable") < 17 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(countOf(server.errors(), "savedata 200"), 17) << server.errors();
    }
    stopping = true;
    graph.stop();
    graphThread.join();
}

// The payload of a successful answer, opened for the device; nothing for any other answer.
std::optional<json> payloadOf(const GameClient::Answer& answer, const std::string& device) {
    if (answer.status != 200 || answer.body.value("result", "") != "Success") return std::nullopt;
    const auto plain = engine::crypto::aes128CbcDecrypt(
        wire::kDefaultCloudKey,
        engine::crypto::base64Decode(answer.body.value("reason", "")).value_or(""));
    const std::string suffix = "|" + device;
    if (!plain || !plain->ends_with(suffix)) return std::nullopt;
    return json::parse(plain->substr(0, plain->size() - suffix.size()), nullptr, false);
}

// A signed request sent as raw bytes from `source`: its status, -1 when no answer came.
int statusFrom(const std::string& source, const ServerProcess& server, const json& request) {
    const std::string path = wire::codePath("Tumblet");
    const std::string body = envelope(request);
    std::string text = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : signedHeaders(path, body))
        text += name + ": " + value + "\r\n";
    text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
    const int fd = connectFrom(source, server.port());
    if (fd < 0) return -1;
    const bool sent = sendAll(fd, text);
    const std::string answer = sent ? readUntilClosed(fd, 5) : "";
    close(fd);
    if (!answer.starts_with("HTTP/1.1 ")) return -1;
    return std::stoi(answer.substr(9, 3));
}

TEST(ServerEndToEnd, RequestsPastTheRatesAreTooManyForTheirDeviceOrAddressOnly) {
    ServerProcess server(
        json{{"requestsPerMinutePerDevice", 4}, {"requestsPerMinutePerAddress", 10}}, false);
    ASSERT_TRUE(server.running()) << server.errors();
    // One device, asking on: its fifth request in the minute is one too many, from any address.
    std::vector<int> statuses;
    for (int i = 0; i < 5; ++i) statuses.push_back(statusFrom(address(i), server, worldRequest()));
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 200, 429}));
    GameClient game(server);
    const auto refused = game.code(worldRequest());
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.body, json::parse(R"({"code":"429","details":"Too Many Requests",
                                            "message":"Bad Request"})"));
    // One address, many devices: past ten it is turned away, and the others are not.
    statuses.clear();
    for (int i = 0; i < 11; ++i) {
        json request = worldRequest();
        request["deviceID"] = "many-" + std::to_string(i);
        statuses.push_back(statusFrom(address(9), server, request));
    }
    EXPECT_EQ(statuses.back(), 429);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 200), 10);
    json other = worldRequest();
    other["deviceID"] = "another";
    EXPECT_EQ(statusFrom(address(10), server, other), 200);
    // The counts live in the database: a restart forgets none of them.
    ASSERT_TRUE(server.restart());
    EXPECT_EQ(statusFrom(address(11), server, worldRequest()), 429);
    EXPECT_NE(server.errors().find("429"), std::string::npos);
}

TEST(ServerEndToEnd, ASignedRequestSentAgainIsAReplayAndRefused) {
    ServerProcess server(json::object(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    httplib::Client client(server.url());
    const std::string path = wire::codePath("Tumblet");
    const std::string body = envelope(saveRequest("replayed"));
    const httplib::Headers headers = signedHeaders(path, body);
    auto post = [&] {
        auto answer = client.Post(path, headers, body, "application/json");
        return answer ? answer->status : -1;
    };
    EXPECT_EQ(post(), 200);
    EXPECT_EQ(post(), 401) << "the same nonce again";
    ASSERT_TRUE(server.restart());
    httplib::Client again(server.url());
    auto answer = again.Post(path, headers, body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401) << "the nonces live in the database";
    EXPECT_EQ(json::parse(answer->body).value("details", ""), "Unauthorized");
    // The same body under a fresh nonce is a request of its own (the game's retries).
    EXPECT_EQ(again.Post(path, signedHeaders(path, body), body, "application/json")->status, 200);
    EXPECT_NE(server.errors().find("replayed"), std::string::npos) << server.errors();
}

// Waits, when needed, until the minute that rates are counted in has `seconds` left at least.
void awaitRoomInTheMinute(int seconds) {
    using namespace std::chrono;
    while (duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count() %
               60 >
           60 - seconds) {
        std::this_thread::sleep_for(milliseconds(200));
    }
}

TEST(ServerEndToEnd, ServersOnOneDatabaseShareTheNoncesAndTheCounts) {
    const json rates = {{"requestsPerMinutePerDevice", 4}};
    ServerProcess first(rates, false);
    json sharing = rates;
    sharing["database"] = first.database().string();
    ServerProcess second(sharing, false);
    ASSERT_TRUE(first.running()) << first.errors();
    ASSERT_TRUE(second.running()) << second.errors();

    // What one server saw reaches the other about a second later: a replay is refused there.
    const std::string path = wire::codePath("Tumblet");
    const std::string body = envelope(saveRequest("shared-nonce"));
    const httplib::Headers headers = signedHeaders(path, body);
    httplib::Client toFirst(first.url()), toSecond(second.url());
    auto answer = toFirst.Post(path, headers, body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    answer = toSecond.Post(path, headers, body, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 401) << "the first server noted the nonce in the shared store";

    // A device's requests count on every server: the first one writes its counts as it stops.
    awaitRoomInTheMinute(15);
    json request = worldRequest();
    request["deviceID"] = "on-two-servers";
    for (int i = 0; i < 3; ++i) EXPECT_EQ(statusFrom(address(0), first, request), 200);
    first.stop();
    EXPECT_EQ(statusFrom(address(1), second, request), 200);
    EXPECT_EQ(statusFrom(address(1), second, request), 429) << "3 there and 2 here is past 4";
}

// A Graph that tells applications apart: "ours-N" tokens are this game's for user N, "theirs"
// is valid for another application; friends are 1, 2 and 3 one with another.
class AppsGraph {
  public:
    AppsGraph() {
        server_.Get("/v1/debug_token", [this](const httplib::Request& q, httplib::Response& s) {
            ++debugCalls;
            const std::string token = q.get_param_value("input_token");
            const bool app = q.get_param_value("access_token") == "the-app-token";
            const std::string appId = token.starts_with("ours-") ? "4242" : "9999";
            s.set_content(json{{"data",
                                {{"app_id", appId},
                                 {"is_valid", app && token != "expired"},
                                 {"user_id", userOf(token)}}}}
                              .dump(),
                          "application/json");
        });
        server_.Get("/v1/me", [](const httplib::Request& q, httplib::Response& s) {
            const std::string user = userOf(q.get_param_value("access_token"));
            s.set_content(json{{"id", user}, {"name", "User " + user}}.dump(), "application/json");
        });
        server_.Get("/v1/me/friends", [](const httplib::Request& q, httplib::Response& s) {
            const std::string user = userOf(q.get_param_value("access_token"));
            json data = json::array();
            for (const char* id : {"1", "2", "3"}) {
                if (user != id) data.push_back({{"id", id}});
            }
            s.set_content(json{{"data", data}}.dump(), "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~AppsGraph() {
        server_.stop();
        thread_.join();
    }
    json settings() const {
        return {{"graphBase", "http://127.0.0.1:" + std::to_string(port_) + "/v1"},
                {"facebookAppId", "4242"},
                {"facebookAppToken", "the-app-token"}};
    }
    std::atomic<int> debugCalls{0};

  private:
    static std::string userOf(const std::string& token) {
        return token.starts_with("ours-") ? token.substr(5) : "1";
    }
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

TEST(ServerEndToEnd, OnlyTokensOfThisApplicationOpenAPlayersBackupAndTheCheckIsKeptAWhile) {
    AppsGraph graph;
    ServerProcess server(graph.settings(), false);
    ASSERT_TRUE(server.running()) << server.errors();
    GameClient game(server);
    auto save = [&](const std::string& token) {
        json request = saveRequest("apps-device");
        request["token"] = token;
        return game.code(request).body.value("reason", "");
    };
    EXPECT_EQ(save("theirs"), "invalid token") << "a valid token of another application";
    EXPECT_EQ(save("expired"), "invalid token");
    EXPECT_NE(save("ours-1"), "invalid token");
    const int calls = graph.debugCalls;
    EXPECT_NE(save("ours-1"), "invalid token");
    EXPECT_EQ(graph.debugCalls, calls) << "the token's check was kept";
}

TEST(ServerEndToEnd, ScoresNamesProfilesAndRewardsAreWhatAPlayerCouldHaveEarned) {
    AppsGraph graph;
    json settings = graph.settings();
    settings["invitesRewardedPerDay"] = 1;
    ServerProcess server(settings, false);
    ASSERT_TRUE(server.running()) << server.errors();
    GameClient game(server);
    auto score = [&](const std::string& token, double best, const std::string& name) {
        return game.code({{"state", wire::kSaveScore},
                          {"deviceID", "d-" + token},
                          {"version", 7},
                          {"token", token},
                          {"name", name},
                          {"highScoreX", best},
                          {"highScoreY", 3}});
    };
    EXPECT_EQ(score("ours-1", 1e12, "Ann").status, 400) << "past the bound";
    EXPECT_EQ(score("ours-1", 10'000'000, "Ann").status, 200) << "at the bound";
    // Without a Graph the name sent is kept, as printable text of 64 characters at most.
    ServerProcess alone(json::object(), false);
    ASSERT_TRUE(alone.running()) << alone.errors();
    GameClient local(alone);
    json named = {{"state", wire::kSaveScore},
                  {"deviceID", "named"},
                  {"version", 7},
                  {"name", std::string("<i>\0\n", 5) + std::string(4000, 'n')},
                  {"highScoreX", 5},
                  {"highScoreY", 1},
                  {"deviceSecret", secretOf("named")}};
    EXPECT_EQ(local.code(named).status, 200);
    const auto world = payloadOf(local.code(worldRequest()), "ordinary");
    ASSERT_TRUE(world && world->size() == 1) << local.code(worldRequest()).body;
    EXPECT_EQ((*world)[0]["name"], "<i>" + std::string(61, 'n'));

    // Profiles: the caller's friends and the caller, nobody else.
    auto profiles = [&](const std::string& token) {
        const auto answer =
            game.post(wire::kProfilesPath,
                      json{{"ids", {"1", "2", "3", "4"}}, {"accessToken", token}}.dump());
        std::set<std::string> ids;
        for (const json& p : answer.body.value("profiles", json::array())) ids.insert(p["id"]);
        return ids;
    };
    EXPECT_EQ(score("ours-2", 50, "x").status, 200);
    EXPECT_EQ(score("ours-3", 70, "x").status, 200);
    EXPECT_EQ(score("ours-4", 70, "x").status, 200);
    EXPECT_EQ(profiles("ours-1"), (std::set<std::string>{"1", "2", "3"})) << "4 is no friend";
    EXPECT_TRUE(profiles("theirs").empty()) << "another application's token sees nobody";
    EXPECT_EQ(game.post(wire::kProfilesPath, json{{"ids", {"1"}}}.dump()).status, 401);

    // Rewards: invented ids are nobody's friends, a friend is rewarded once ever, one a day.
    auto reward = [&](const std::string& token, const json& to) {
        const std::string device = "d-" + token;
        const auto payload = payloadOf(game.code({{"state", wire::kInviteFriends},
                                                  {"deviceID", device},
                                                  {"version", 7},
                                                  {"token", token},
                                                  {"dataJson", json{{"to", to}}.dump()},
                                                  {"totalData", 1}}),
                                       device);
        return payload ? payload->value("reward", -1) : -1;
    };
    json invented = json::array();
    for (int i = 0; i < 60; ++i) invented.push_back(std::to_string(1000 + i));
    EXPECT_EQ(reward("ours-1", invented), 0) << "sixty invented ids";
    EXPECT_EQ(reward("ours-1", invented), 0);
    EXPECT_EQ(reward("ours-1", {"2", "3"}), 1) << "one a day";
    EXPECT_EQ(reward("ours-1", {"3"}), 0);
    EXPECT_EQ(reward("ours-3", {"2"}), 0) << "friend 2 was rewarded once, to player 1";
    EXPECT_EQ(reward("ours-3", {"1"}), 1);
}

}  // namespace
}  // namespace e2e
