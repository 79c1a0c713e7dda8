// The cloud back end: what tumblet-server sustains with 10,000 players stored (requests per
// second and latency percentiles over HTTPS with kept-alive connections), and what requests in
// flight cost the game's frame.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "common/scripted_peer.h"
#include "e2e/server_process.h"
#include "engine/crypto.h"
#include "flying_run.h"
#include "online/cloud_controller.h"
#include "online/cloud_wire.h"
#include "online/facebook_controller.h"
#include "shell/settings.h"
#include "store.h"

namespace {

using nlohmann::json;
namespace wire = online::cloud_wire;
namespace crypto = engine::crypto;

constexpr int kPlayers = 10'000;
// Each run sends this many requests in all, spread over its connections, and at least this many
// on each connection.
constexpr int kRequestsPerRun = 3000;
constexpr int kLeastPerConnection = 40;

// Filling and requests must build the name here alike: the database key is "device:" plus this
// text, while a request carries the bare text as its deviceID.
std::string device(int i) {
    return "bench-device-" + std::to_string(i);
}

// The server with 10,000 players in its database, started once for every benchmark.
e2e::ServerProcess& filledServer() {
    static std::unique_ptr<e2e::ServerProcess> server = [] {
        // The rates are the benchmark's clients' own: every request is counted and its nonce
        // kept, none turned away.
        auto s = std::make_unique<e2e::ServerProcess>(json{
            {"requestsPerMinutePerDevice", 1'000'000}, {"requestsPerMinutePerAddress", 1'000'000}});
        s->stop();
        std::string error;
        auto store = server::openSqliteStore(s->database().string(), error);
        if (store) {
            store->transaction([&] {
                for (int i = 0; i < kPlayers; ++i) {
                    const std::string player = "device:" + device(i);
                    store->saveBackup(player, {{"bounce", i % 7}, {"powerUpLeft", i % 13}});
                    store->raiseBest(player, "", "P" + std::to_string(i), (i * 7919) % 50000,
                                     i % 300, 1'000'000 + i);
                }
                return true;
            });
        }
        store.reset();
        s->restart();
        return s;
    }();
    return *server;
}

std::string envelope(const json& request) {
    auto sealed = crypto::aes128CbcEncrypt(wire::kDefaultCloudKey, request.dump());
    return json{{"data", crypto::base64Encode(sealed.value_or(""))}}.dump();
}

json requestFor(const char* state, int i) {
    json r = {{"state", state},
              {"deviceID", device(i)},
              {"version", 7},
              {"deviceSecret", crypto::sha256Hex(device(i))}};
    if (std::string(state) == "savedata") {
        for (const char* f : {"bounce", "energy", "gravity", "point", "power", "spore"})
            r[f] = i % 5;
        r.update({{"powerUpLeft", 3},
                  {"highScoreX", i % 40000},
                  {"highScoreY", 12},
                  {"sound", true},
                  {"tutorial", true},
                  {"sync", false},
                  {"name", "P"}});
    }
    return r;
}

// state.range(0) clients, each on one kept-alive HTTPS connection, send the kind's requests as
// fast as the answers come.
void serverRequests(benchmark::State& state, const char* kind) {
    e2e::ServerProcess& server = filledServer();
    if (!server.running()) {
        state.SkipWithError("tumblet-server did not start");
        return;
    }
    // A connection the server closed fails the request, never the benchmark.
    signal(SIGPIPE, SIG_IGN);
    const int connections = static_cast<int>(state.range(0));
    const int perConnection = std::max(kLeastPerConnection, kRequestsPerRun / connections);
    for (auto _ : state) {
        std::vector<double> latencies;
        std::mutex mutex;
        std::atomic<int> failures{0};
        std::atomic<int> failedStatus{0};  // of the first failed request; -1: no answer
        std::vector<std::thread> clients;
        // Every client connects first; the clock starts when all of them are ready.
        std::atomic<int> ready{0};
        std::atomic<bool> go{false};
        std::chrono::steady_clock::time_point start;
        for (int c = 0; c < connections; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client(server.url());
                client.set_ca_cert_path(server.certFile().string());
                client.enable_server_certificate_verification(true);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                auto send = [&](int i) {
                    const std::string body = envelope(requestFor(kind, i));
                    const std::string stamp =
                        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
                    const std::string path = wire::codePath("Tumblet");
                    const std::string nonce = wire::makeNonce().value_or("");
                    auto answer = client.Post(
                        path,
                        {{wire::kKeyHeader, wire::kDefaultAppKey},
                         {wire::kTimeHeader, stamp},
                         {wire::kNonceHeader, nonce},
                         {wire::kSignatureHeader, wire::signature(wire::kDefaultSecretKey, "POST",
                                                                  path, stamp, nonce, body)}},
                        body, "application/json");
                    const int status = answer ? answer->status : -1;
                    int none = 0;
                    if (status != 200) failedStatus.compare_exchange_strong(none, status);
                    return status == 200;
                };
                send(c);  // the connection and its TLS set-up, not counted
                ++ready;
                while (!go) std::this_thread::yield();
                std::vector<double> mine;
                for (int n = 0; n < perConnection; ++n) {
                    const int i = (c * perConnection + n) * 7 % kPlayers;
                    const auto sent = std::chrono::steady_clock::now();
                    if (!send(i)) ++failures;
                    mine.push_back(std::chrono::duration<double, std::milli>(
                                       std::chrono::steady_clock::now() - sent)
                                       .count());
                }
                std::lock_guard lock(mutex);
                latencies.insert(latencies.end(), mine.begin(), mine.end());
            });
        }
        while (ready < connections) std::this_thread::yield();
        start = std::chrono::steady_clock::now();
        go = true;
        for (auto& t : clients) t.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (failures == connections * perConnection) {
            // Figures of refusals would mean nothing: say what the server answered instead.
            std::string log = server.errors();
            while (!log.empty() && log.back() == '\n') log.pop_back();
            const size_t last = log.rfind('\n');
            state.SkipWithError(("every request failed, the first with status " +
                                 std::to_string(failedStatus.load()) +
                                 "; the server's last line: " +
                                 log.substr(last == std::string::npos ? 0 : last + 1))
                                    .c_str());
            return;
        }
        std::sort(latencies.begin(), latencies.end());
        auto percentile = [&](double p) {
            return latencies[std::min(latencies.size() - 1,
                                      static_cast<size_t>(p * latencies.size()))];
        };
        state.counters["requests/s"] = static_cast<double>(latencies.size()) / seconds;
        state.counters["p50_ms"] = percentile(0.50);
        state.counters["p99_ms"] = percentile(0.99);
        state.counters["failures"] = failures.load();
    }
}

void BM_ServerSaveData(benchmark::State& state) {
    serverRequests(state, "savedata");
}
BENCHMARK(BM_ServerSaveData)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_ServerGetWorldScore(benchmark::State& state) {
    serverRequests(state, "getworldscore");
}
BENCHMARK(BM_ServerGetWorldScore)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A frame of a run in flight while 20 cloud requests wait on a server that never answers,
// against the same frames with none: blocks of frames with and without alternate in one run, so
// that the machine's drift falls on both alike. Each block's median frame counts; the spread of
// the paired differences tells the noise.
void BM_GameFrameWithCloudRequestsInFlight(benchmark::State& state) {
    constexpr int kInFlight = 20, kBlocks = 20, kFramesPerBlock = 300;
    // Declared before the run, so it is destroyed after it and outlives the app's connections.
    test_util::ScriptedPeer silent({test_util::ScriptedPeer::Step::hang});
    shell::GameSettings settings;
    settings.services.raw["cloudHost"] = silent.url();
    bench::FlyingRun run(true, std::move(settings));
    if (!run.ok()) {
        state.SkipWithError("the run did not get into flight");
        return;
    }
    using Clock = std::chrono::steady_clock;
    // Sized once and reused, so that timing a frame allocates nothing.
    std::vector<double> frameUs(kFramesPerBlock);
    auto blockMedian = [&] {
        for (double& us : frameUs) {
            const auto t0 = Clock::now();
            run.frame();
            us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
        }
        // Puts only the middle element, index 150 of 300, in its sorted place. The shuffled order
        // does not matter, as the next block overwrites every entry.
        std::nth_element(frameUs.begin(), frameUs.begin() + kFramesPerBlock / 2, frameUs.end());
        return frameUs[kFramesPerBlock / 2];
    };
    std::vector<double> without, with;
    size_t inFlight = 0;
    for (auto _ : state) {
        for (int b = 0; b < kBlocks; ++b) {
            without.push_back(blockMedian());
            // The requests connect and are sent (the peer has read them) before frames count.
            auto cloud =
                std::make_unique<online::CloudController>(run.context(), run.services().facebook);
            cloud->load();
            // The peer's list carries over from earlier rounds, so the wait below looks for 20
            // more than this count.
            const size_t before = silent.requests().size();
            for (int i = 0; i < kInFlight; ++i) cloud->sendAnonData();
            const auto deadline = Clock::now() + std::chrono::seconds(5);
            // Frames go on while the requests are sent, and the sleep leaves time to the peer.
            // After five seconds the round continues with what has arrived.
            while (silent.requests().size() < before + kInFlight && Clock::now() < deadline) {
                run.frame();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            with.push_back(blockMedian());
            // Read before the reset, which would empty it; the last round's number is the one
            // reported.
            inFlight = run.app().http().inFlight();
            cloud.reset();  // cancels them
        }
    }
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0 : sum / static_cast<double>(v.size());
    };
    std::vector<double> differences;
    // Pairs the two blocks of the same round, which ran close together in time.
    for (size_t i = 0; i < with.size(); ++i) differences.push_back(with[i] - without[i]);
    const double d = mean(differences);
    double squares = 0;
    for (double x : differences) squares += (x - d) * (x - d);
    const double n = static_cast<double>(differences.size());
    state.counters["frameUs_none"] = mean(without);
    state.counters["frameUs_20"] = mean(with);
    // The sample variance, squares / (n - 1), divided by n, under the root. Differences of 1 and 3
    // give d = 2, squares = 2 and an error of 1. A single difference has no spread to estimate,
    // hence 0.
    state.counters["diffUs"] = d;
    // The standard error of the mean difference: a difference within two of it is noise.
    state.counters["diffStdErrUs"] = n > 1 ? std::sqrt(squares / (n - 1) / n) : 0;
    state.counters["inFlight"] = static_cast<double>(inFlight);
}
BENCHMARK(BM_GameFrameWithCloudRequestsInFlight)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
