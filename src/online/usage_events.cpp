/*
 * Posts usage events to a configured host and prints the answers. The constructor decides once
 * whether events are on: without a valid host, host_ stays empty and send() returns at once.
 * Requests under way are tracked by id from send() until their answer, so that the destructor can
 * cancel the rest.
 */
#include "online/usage_events.h"

#include <iostream>
#include <memory>

#include "engine/log.h"
#include "shell/context.h"

namespace online {

namespace {

// Answers are a line of text; anything longer is not the maker's script.
constexpr size_t kMostAnswerBytes = 64 * 1024;
constexpr long kTimeoutMs = 15000;

}  // namespace

UsageEvents::UsageEvents(shell::Context& context) : context_(context) {
    const std::string host = context_.config.services.text("usageHost");
    if (host.empty()) return;
    if (!isHost(host)) {
        engine::log(engine::LogLevel::warning,
                    "the usage events stay off: services.usageHost is not a host name with an "
                    "optional port");
        return;
    }
    host_ = host;
}

UsageEvents::~UsageEvents() {
    // The answer callbacks capture this and write to outstanding_, so none may run after the
    // logger has gone.
    for (engine::HttpRequestId id : outstanding_) context_.app.http().cancel(id);
}

// Checks characters and the first position, not the full grammar: "example.com:8080" and "[::1]"
// pass, while "example.com/a" fails on the slash.
bool UsageEvents::isHost(std::string_view host) {
    if (host.empty() || host.front() == ':' || host.front() == '.') return false;
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' ||
                        c == ']';
        if (!ok) return false;
    }
    return true;
}

// For "iOS", "42" and "run" this gives deviceOS=iOS&deviceID=42&e=run.
std::string UsageEvents::body(std::string_view deviceOS, std::string_view deviceID,
                              std::string_view event) {
    std::string text = "deviceOS=";
    text.append(deviceOS).append("&deviceID=").append(deviceID).append("&e=").append(event);
    return text;
}

void UsageEvents::send(std::string_view event) {
    if (!enabled()) return;
    engine::HttpRequest request;
    request.method = "POST";
    request.url = "http://" + host_ + kPath;
    request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                       {"Accept-Language", "en-US"}};
    request.body = body(context_.device.deviceOS, context_.device.deviceID, event);
    request.timeoutMs = kTimeoutMs;
    request.maxBytes = kMostAnswerBytes;
    engine::Http& http = context_.app.http();
    // The callback needs the id that request() returns only after the callback has been made, so
    // both share this slot. The answer has to come after request() returns, once the slot and
    // outstanding_ are filled.
    auto id = std::make_shared<engine::HttpRequestId>(0);
    *id = http.request(std::move(request), [this, id](const engine::HttpResponse& answer) {
        outstanding_.erase(*id);
        // A failed post has no answer text; it is not retried.
        std::cout << "logger : " << (answer.ok ? answer.body : std::string()) << std::endl;
    });
    outstanding_.insert(*id);
}

}  // namespace online
