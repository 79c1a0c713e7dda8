// A frame with an HTTPS request in flight next to a frame without one, with the certificates
// prepared beside the start and without. The peer is a loopback socket that accepts and never
// answers, so the request stays in its TLS set-up, which no frame should pay for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/app.h"
#include "engine/http.h"
#include "engine/loopback_listener.h"
#include "headless_config.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct FrameTimes {
    double worstWithout = 0, worstInFlight = 0;
};

// 200 frames without a request, then one request and 100 frames with it in flight.
FrameTimes timeFrames(bool prepared, int port, const fs::path& dir) {
    engine::App app(bench::headlessConfig(dir));
    FrameTimes times;
    if (!app.init()) return times;
    if (prepared) {
        app.http().prepareTls();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the start-up's frames
    }
    for (int i = 0; i < 200; ++i) {
        const auto t0 = Clock::now();
        app.runFrame();
        times.worstWithout = std::max(times.worstWithout, msSince(t0));
    }
    engine::HttpRequest request;
    request.url = "https://127.0.0.1:" + std::to_string(port) + "/";
    request.timeoutMs = 5000;
    app.http().request(std::move(request), [](const engine::HttpResponse&) {});
    for (int i = 0; i < 100; ++i) {
        const auto t0 = Clock::now();
        app.runFrame();
        times.worstInFlight = std::max(times.worstInFlight, msSince(t0));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_FrameWithAnHttpsRequestInFlight(benchmark::State& state) {
    // A peer never polled: the kernel completes the connections, nobody reads them, so the
    // request stays in flight.
    auto peer = engine::LoopbackListener::open();
    if (!peer) {
        state.SkipWithError("no loopback socket");
        return;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("tumblet_http_bench_" + std::to_string(getpid()));
    std::vector<double> preparedWithout, preparedInFlight, plainWithout, plainInFlight;
    for (auto _ : state) {
        for (int i = 0; i < 5; ++i) {
            const FrameTimes prepared = timeFrames(true, peer->port(), dir);
            const FrameTimes plain = timeFrames(false, peer->port(), dir);
            preparedWithout.push_back(prepared.worstWithout);
            preparedInFlight.push_back(prepared.worstInFlight);
            plainWithout.push_back(plain.worstWithout);
            plainInFlight.push_back(plain.worstInFlight);
        }
    }
    fs::remove_all(dir);
    state.counters["preparedWorstFrameWithoutMs"] = median(preparedWithout);
    state.counters["preparedWorstFrameInFlightMs"] = median(preparedInFlight);
    state.counters["unpreparedWorstFrameWithoutMs"] = median(plainWithout);
    state.counters["unpreparedWorstFrameInFlightMs"] = median(plainInFlight);
}
BENCHMARK(BM_FrameWithAnHttpsRequestInFlight)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
