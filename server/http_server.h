// The server's HTTP side: one event thread accepts the connections, does their TLS set-up and
// reads each request whole within the limits, and only then hands it to a worker. So a slow or
// idle client holds a socket and a little memory, never a worker, and nothing is buffered past
// the caps. Answers go back through the event thread.
#pragma once

#include <openssl/ssl.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace server {

struct HttpLimits {
    size_t headBytes = 8 * 1024;  // the request line and the headers
    size_t bodyBytes = 64 * 1024;
    std::chrono::milliseconds request{5000};    // from its first byte to its last
    std::chrono::milliseconds idle{5000};       // a connection without a request
    std::chrono::milliseconds handshake{5000};  // the TLS set-up
    std::chrono::milliseconds write{10000};     // an answer leaving
    int connectionsPerAddress = 100;
    int backlog = 4096;
    int workers = 8;
};

struct HttpRequest {
    std::string method, path;                                  // the path without its query
    std::string peer;                                          // the client's address
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    // The value of the header, "" when absent; names are matched in any case.
    std::string_view header(std::string_view name) const;
};

struct HttpAnswer {
    int status = 200;
    std::string body;  // JSON
    std::string kind;  // what was asked, for the access log
    std::string why;   // the cause of a refusal or a failure, for the log only
};

// Called once per answer, from any thread.
using HttpReply = std::function<void(HttpAnswer)>;
// Runs on a worker; it answers through `reply`, at once or later from another thread.
using HttpHandler = std::function<void(HttpRequest, HttpReply)>;

class HttpServer {
  public:
    HttpServer(HttpLimits limits, HttpHandler handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // HTTPS from here on; false (with `error`) when the files do not load.
    bool useCertificate(const std::string& certFile, const std::string& keyFile,
                        std::string& error);
    // Binds the address; port 0 takes any free one. Nothing, with `error`, when it cannot
    // (a port in use among the causes): no second server ever shares a port.
    std::optional<int> listen(const std::string& host, int port, std::string& error);
    // Serves until stop(); false when the event loop could not run.
    bool serve();
    // From any thread.
    void stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The texts of the statuses the server answers with.
const char* statusText(int status);
// The body of a refusal: one generic text per status, never which check failed. The game's
// client retries what reads "Bad Request".
nlohmann::json refusalBody(int status);

}  // namespace server
