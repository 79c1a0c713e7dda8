// tumblet-server's settings: a JSON file, every key optional, every key known: an unknown key
// or a value of the wrong type stops the start. The built-in keys are the game's
// own built-in ones; with any of them in use the server serves this machine only.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace server {

struct ServerSettings {
    std::string listen = "127.0.0.1";
    int port = 8443;                // 0: any free port (the one taken is printed)
    std::string certFile, keyFile;  // both set: HTTPS; neither: plain HTTP on loopback
    std::string database = "tumblet.sqlite";
    std::string appKey, secretKey, cloudKey;
    int minClientVersion = 0;
    nlohmann::json storeLinks = nlohmann::json::object();
    std::string graphBase, graphCaFile;
    int workers = 8;                  // threads for the requests
    int graphWorkers = 8;             // threads for the requests that ask the Graph
    int connectionsPerAddress = 100;  // open connections from one client address

    bool usesBuiltInKeys() const;
};

// The settings of a JSON text, or why they cannot be used (never quoting a key).
std::optional<ServerSettings> parseServerSettings(std::string_view text, std::string& error);

// Why the server may not start with these settings; nothing when it may.
std::optional<std::string> settingsProblem(const ServerSettings& settings);

// The request stamp and signature check; nothing when the request is the game's.
std::optional<std::string> authenticate(const ServerSettings& settings, std::string_view method,
                                        std::string_view path, std::string_view key,
                                        std::string_view stamp, std::string_view signature,
                                        std::string_view body, int64_t now);

}  // namespace server
