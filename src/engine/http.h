// Asynchronous HTTP(S) over libcurl's multi interface: a request returns at once and its answer
// arrives later, on the event thread, from poll(). libcurl runs on a thread of its own, so that
// no frame pays for a connection (TLS above all). TLS peers are verified; every answer is bounded
// in size and time. The certificates peers are checked against are loaded on a thread of their
// own too, so that no connection waits for them in a frame.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

struct HttpRequest {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    long timeoutMs = 15000;
    size_t maxBytes = 4 << 20;  // a longer answer fails
    std::string downloadPath;   // when set, a successful body is written there atomically
    std::string caFile;         // when set, the only certificates trusted for this peer
};

struct HttpResponse {
    bool ok = false;  // the transfer completed (any HTTP status)
    long status = 0;
    std::string body;   // empty when downloaded to a file
    std::string error;  // why it failed; never holds secrets
};

using HttpRequestId = int;

class Http {
  public:
    Http();
    ~Http();
    HttpRequestId request(HttpRequest request, std::function<void(const HttpResponse&)> done);
    void cancel(HttpRequestId id);  // its callback never runs
    void poll();                    // frame step 7: the answers that have come, called back
    // Starts loading the certificates HTTPS peers are checked against on a thread of its own
    // (libcurl's own file and folder by default). Until they are loaded, a request that needs them
    // waits unstarted; no frame waits for them. Without it each TLS connection loads them itself.
    void prepareTls(std::string caFile = {}, std::string caPath = {});
    size_t inFlight() const;

    // "a=1&b=two" with every key and value percent-encoded.
    static std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
