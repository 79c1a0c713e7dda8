// tumblet-server: the game's server code "Tumblet" and the social service over HTTPS (plain HTTP
// on loopback for development), with its data in one SQLite file.
//
//   tumblet-server [--config FILE] [--check-config]
//
// Prints one line "tumblet-server: listening on URL" once it takes requests, and stops on
// SIGINT or SIGTERM. With --check-config it prints "ok" when the settings can be used and stops;
// otherwise the first fault, as a start would.
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>

#include "admission.h"
#include "game_code.h"
#include "graph.h"
#include "http_server.h"
#include "log.h"
#include "online/cloud_wire.h"
#include "settings.h"
#include "store.h"
#include "worker_pool.h"

namespace {

namespace wire = online::cloud_wire;
using server::HttpAnswer;
using server::HttpReply;
using server::HttpRequest;
using server::Outcome;

int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

HttpAnswer answerOf(const Outcome& outcome) {
    return {outcome.status, outcome.body.dump(), outcome.kind, outcome.why};
}

int usage(std::ostream& out, int status) {
    out << "usage: tumblet-server [--config FILE] [--check-config]\n"
           "Serves the game's cloud requests; see the README for the settings file.\n";
    return status;
}

int fail(const std::string& why) {
    server::log(why);
    return 1;
}

// Every descriptor the system allows: each open connection takes one.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string configFile;
    bool checkOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage(std::cout, 0);
        if (arg == "--config" && i + 1 < argc) {
            configFile = argv[++i];
        } else if (arg == "--check-config") {
            checkOnly = true;
        } else {
            return usage(std::cerr, 2);
        }
    }

    std::string text = "{}";
    if (!configFile.empty()) {
        std::ifstream in(configFile);
        if (!in) return fail("cannot read " + configFile);
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    std::string error;
    auto settings = server::parseServerSettings(text, error);
    if (!settings) return fail((configFile.empty() ? "" : configFile + ": ") + error);
    if (auto problem = server::settingsProblem(*settings)) return fail(*problem);
    if (checkOnly) {
        std::cout << "ok" << std::endl;
        return 0;
    }

    // SIGINT and SIGTERM end the server from a thread of its own; the requests at work finish.
    // They are blocked before any thread starts, so that only that one ever takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    auto store = server::openSqliteStore(settings->database, error);
    if (!store) return fail("cannot open the database " + settings->database + ": " + error);
    const std::string admissionFile = server::admissionPath(settings->database);
    auto counts = server::openSqliteAdmissionStore(admissionFile, error);
    if (!counts) return fail("cannot open the database " + admissionFile + ": " + error);
    std::unique_ptr<server::Graph> graph;
    if (!settings->graphBase.empty()) {
        graph = server::makeGraphClient({settings->graphBase, settings->graphCaFile,
                                         settings->facebookAppId, settings->facebookAppToken},
                                        error);
        if (!graph) return fail("graphBase: " + error);
    }
    server::GameCode code(
        *store, graph.get(),
        {settings->cloudKey, settings->minClientVersion, settings->storeLinks,
         static_cast<double>(settings->maxScore), settings->invitesRewardedPerDay},
        nowSeconds);
    server::Admission admission(
        *counts, {settings->requestsPerMinutePerDevice, settings->requestsPerMinutePerAddress,
                  2 * wire::kMaxClockSkewSeconds});
    // The requests that ask the Graph run on threads of their own: however slow the Graph, the
    // others never wait for it.
    server::WorkerPool graphWorkers(graph ? settings->graphWorkers : 0,
                                    static_cast<size_t>(settings->graphWorkers) * 8);

    // Every request must carry the game's signature over what it asks; the body is read by then.
    using Work = Outcome (server::GameCode::*)(std::string_view);
    auto route = [&](const HttpRequest& req) -> Work {
        if (req.method != "POST") return nullptr;
        if (req.path == wire::codePath("Tumblet")) return &server::GameCode::run;
        if (req.path == wire::kLinkPath) return &server::GameCode::link;
        if (req.path == wire::kProfilesPath) return &server::GameCode::profiles;
        return nullptr;
    };
    auto handle = [&](HttpRequest req, HttpReply reply) {
        const Work work = route(req);
        if (!work) return reply(answerOf(server::GameCode::rejected(404, "no such service")));
        const int64_t now = nowSeconds();
        const std::string nonce(req.header(wire::kNonceHeader));
        auto problem =
            server::authenticate(*settings, req.method, req.path, req.header(wire::kKeyHeader),
                                 req.header(wire::kTimeHeader), nonce,
                                 req.header(wire::kSignatureHeader), req.body, now);
        if (problem) {
            Outcome refusal = server::GameCode::rejected(401, *problem);
            // The game's own request, on a clock that is off: it may try again on ours.
            if (*problem == server::kStaleStamp) refusal.body[wire::kServerTimeMember] = now;
            return reply(answerOf(refusal));
        }
        const std::string device =
            work == &server::GameCode::run ? code.deviceOf(req.body) : std::string();
        if (auto refusal = admission.admit(req.peer, device, nonce, now)) {
            return reply(answerOf(*refusal));
        }
        const bool asksGraph =
            work == &server::GameCode::run ? code.asksGraph(req.body) : graph != nullptr;
        if (!asksGraph) return reply(answerOf((code.*work)(req.body)));
        auto job = [&code, work, body = std::move(req.body), reply] {
            try {
                reply(answerOf((code.*work)(body)));
            } catch (const std::exception& e) {
                reply(
                    answerOf(server::GameCode::rejected(500, std::string("a fault: ") + e.what())));
            }
        };
        if (!graphWorkers.post(std::move(job))) {
            reply(answerOf(server::GameCode::rejected(503, "every Graph worker is busy")));
        }
    };

    raiseDescriptorLimit();
    server::HttpLimits limits;
    limits.bodyBytes = wire::kMaxRequestBytes;
    limits.workers = settings->workers;
    limits.connectionsPerAddress = settings->connectionsPerAddress;
    server::HttpServer http(limits, handle);
    const bool secure = !settings->certFile.empty();
    if (secure && !http.useCertificate(settings->certFile, settings->keyFile, error)) {
        return fail(error);
    }
    const auto port = http.listen(settings->listen, settings->port, error);
    if (!port) return fail("cannot listen on " + settings->listen + ": " + error);

    std::thread stopper([&] {
        int received = 0;
        sigwait(&signals, &received);
        http.stop();
    });

    const bool v6 = settings->listen.find(':') != std::string::npos;
    std::cout << "tumblet-server: listening on " << (secure ? "https://" : "http://")
              << (v6 ? "[" + settings->listen + "]" : settings->listen) << ":" << *port
              << std::endl;
    const bool served = http.serve();
    // However the serving ended, the stopper goes too.
    kill(getpid(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
}
