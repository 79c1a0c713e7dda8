// tumblet-server: the game's server code "Tumblet" and the social service over HTTPS (plain HTTP
// on loopback for development), with its data in one SQLite file.
//
//   tumblet-server [--config FILE]
//
// Prints one line "tumblet-server: listening on URL" once it takes requests, and stops on
// SIGINT or SIGTERM.
#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string_view>
#include <thread>

#include "game_code.h"
#include "graph.h"
#include "online/cloud_wire.h"
#include "settings.h"
#include "store.h"

namespace {

namespace wire = online::cloud_wire;
using server::Outcome;

int64_t nowSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void reply(httplib::Response& res, const Outcome& outcome) {
    res.status = outcome.status;
    res.set_content(outcome.body.dump(), "application/json");
}

int usage(std::ostream& out, int status) {
    out << "usage: tumblet-server [--config FILE]\n"
           "Serves the game's cloud requests; see the README for the settings file.\n";
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    std::string configFile;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage(std::cout, 0);
        if (arg == "--config" && i + 1 < argc) {
            configFile = argv[++i];
        } else {
            return usage(std::cerr, 2);
        }
    }
    auto fail = [](const std::string& why) {
        std::cerr << "tumblet-server: " << why << "\n";
        return 1;
    };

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
    if (!settings) return fail(configFile + ": " + error);
    if (auto problem = server::settingsProblem(*settings)) return fail(*problem);

    auto store = server::openSqliteStore(settings->database, error);
    if (!store) return fail("cannot open the database " + settings->database + ": " + error);
    std::unique_ptr<server::Graph> graph;
    if (!settings->graphBase.empty()) {
        graph = server::makeGraphClient(settings->graphBase, settings->graphCaFile, error);
        if (!graph) return fail("graphBase: " + error);
    }
    server::GameCode code(*store, graph.get(),
                          {settings->cloudKey, settings->minClientVersion, settings->storeLinks},
                          nowSeconds);

    const bool secure = !settings->certFile.empty();
    std::unique_ptr<httplib::Server> http;
    if (secure) {
        auto tls = std::make_unique<httplib::SSLServer>(settings->certFile.c_str(),
                                                        settings->keyFile.c_str());
        if (!tls->is_valid()) return fail("cannot load the certificate or its key");
        http = std::move(tls);
    } else {
        http = std::make_unique<httplib::Server>();
    }
    http->set_payload_max_length(wire::kMaxRequestBytes);
    // Answers are small: they leave at once instead of waiting for the peer's acknowledgement.
    http->set_tcp_nodelay(true);
    http->set_read_timeout(10);
    http->set_write_timeout(10);

    // Every request must carry the game's signature over what it asks; the body is read by then.
    auto signedOnly = [&](Outcome (server::GameCode::*work)(std::string_view)) {
        return [&, work](const httplib::Request& req, httplib::Response& res) {
            auto problem = server::authenticate(
                *settings, req.method, req.path, req.get_header_value(wire::kKeyHeader),
                req.get_header_value(wire::kTimeHeader),
                req.get_header_value(wire::kSignatureHeader), req.body, nowSeconds());
            reply(res, problem ? server::GameCode::rejected(401, "signature", problem->c_str())
                               : (code.*work)(req.body));
        };
    };
    http->Post(wire::codePath("Tumblet"), signedOnly(&server::GameCode::run));
    http->Post(wire::kLinkPath, signedOnly(&server::GameCode::link));
    http->Post(wire::kProfilesPath, signedOnly(&server::GameCode::profiles));
    http->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            reply(res, server::GameCode::rejected(res.status, "http", "not served"));
        }
    });

    int port = settings->port;
    if (port == 0) {
        port = http->bind_to_any_port(settings->listen);
    } else if (!http->bind_to_port(settings->listen, port)) {
        port = -1;
    }
    if (port <= 0) return fail("cannot listen on " + settings->listen);

    // SIGINT and SIGTERM end the server from a thread of its own, once every request is done.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread stopper([&] {
        int received = 0;
        sigwait(&signals, &received);
        http->stop();
    });

    const bool v6 = settings->listen.find(':') != std::string::npos;
    std::cout << "tumblet-server: listening on " << (secure ? "https://" : "http://")
              << (v6 ? "[" + settings->listen + "]" : settings->listen) << ":" << port << std::endl;
    const bool served = http->listen_after_bind();
    // However the serving ended, the stopper goes too.
    kill(getpid(), SIGTERM);
    stopper.join();
    return served ? 0 : 1;
}
