/*
 * Logs the player in through the system browser and sends Graph requests, reporting results to one
 * listener as JSON events. A browser login opens a loopback port, sends the player to the dialog
 * address, polls the port once per frame for the redirect and exchanges the code it brings for a
 * token, which becomes the session that later requests carry. Outcomes known during a call are
 * queued for a later frame, so the listener does not run inside that call; outcomes that come with
 * an HTTP answer are delivered from its callback. The frame listener exists only while events or
 * an open port need it.
 */
#include "online/facebook_client.h"

#include <cctype>
#include <chrono>

#include "engine/app.h"
#include "engine/crypto.h"
#include "engine/json.h"
#include "engine/log.h"
#include "engine/loopback_listener.h"
#include "online/cloud_wire.h"

namespace online {

namespace {

using nlohmann::json;
using Fields = std::vector<std::pair<std::string, std::string>>;

// A token the answer gives without a lifetime is taken to be a short-lived one.
constexpr double kDefaultTokenLifetimeSeconds = 3600;
// 32 bytes make 43 base64url characters without padding, the shortest verifier that PKCE accepts.
constexpr size_t kRandomBytes = 32;

// Steady time for the login deadline, so that setting the system clock neither ends a login early
// nor prolongs it.
double defaultClockMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Wall-clock time, because a token's expiration has to keep its meaning from one run of the game
// to the next.
double epochSeconds() {
    using namespace std::chrono;
    return static_cast<double>(
        duration_cast<seconds>(system_clock::now().time_since_epoch()).count());
}

json event(const char* type) {
    return json{{"name", "fbconnect"}, {"type", type}};
}

json sessionEvent(const char* phase) {
    json e = event(fbevent::kSession);
    e["phase"] = phase;
    return e;
}

// Texts go in without JSON quotes; anything else as its JSON form, so true becomes "true" and
// [1,2] becomes "[1,2]".
std::string valueText(const json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Null members are left out rather than sent as the text "null"; parameters that are no object
// give no fields.
Fields fieldsOf(const json& params) {
    Fields fields;
    if (!params.is_object()) return fields;
    for (const auto& [key, value] : params.items()) {
        if (!value.is_null()) fields.emplace_back(key, valueText(value));
    }
    return fields;
}

// A missing field and an empty one look the same to the caller: both give "".
std::string findField(const Fields& fields, std::string_view key) {
    for (const auto& [k, v] : fields) {
        if (k == key) return v;
    }
    return {};
}

std::string withoutTrailingSlash(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A text from an address, fit for one log line: printable characters only, cut short.
std::string printable(std::string_view text) {
    constexpr size_t kLongest = 64;
    std::string out;
    for (char c : text.substr(0, kLongest)) out += c >= ' ' && c <= '~' ? c : '?';
    return out;
}

// One line of text is all the browser tab needs to tell the player.
std::string page(const char* message) {
    // The message goes into the HTML unescaped, so it must be a fixed text of this code, never
    // something taken from the redirect's address.
    return std::string(
               "<!doctype html><meta charset=\"utf-8\"><title>Tumblet</title>"
               "<body style=\"font-family:sans-serif;text-align:center;margin-top:4em\">"
               "<p>") +
           message + "</p></body>";
}

}  // namespace

// One browser login, which passes through two stages: first the listener is open and waits for the
// redirect, then it is closed and the exchange request runs. Dropping the object closes the port
// but does not cancel the exchange, so whoever drops it early cancels that first.
struct FacebookClient::BrowserLogin {
    std::unique_ptr<engine::LoopbackListener> listener;
    std::string appId, state, verifier, redirectUri;
    double deadlineMs = 0;
    // What the redirect brought, read after the listener's poll.
    std::optional<std::string> code;
    // Null while nothing has failed; otherwise the phase that the closing session event will
    // carry.
    const char* failedPhase = nullptr;
    engine::HttpRequestId exchange = 0;  // while the code is being exchanged for a token
};

FacebookClient::FacebookClient(engine::App& app, FacebookClientSettings settings, Opener opener,
                               Listener listener, Clock clock)
    : app_(app),
      settings_(std::move(settings)),
      opener_(std::move(opener)),
      listener_(std::move(listener)),
      clock_(clock ? std::move(clock) : Clock(defaultClockMs)) {
    // The slashes go first because paths are appended with one of their own. Both addresses are
    // judged once, here, and the two flags then decide whether anything may be sent or opened.
    settings_.graphBase = withoutTrailingSlash(settings_.graphBase);
    settings_.dialogBase = withoutTrailingSlash(settings_.dialogBase);
    graphAllowed_ = isSecureOrLoopback(settings_.graphBase);
    dialogAllowed_ = isSecureOrLoopback(settings_.dialogBase);
}

// The callbacks of these requests capture this object, so none may run after it is gone.
FacebookClient::~FacebookClient() {
    if (login_ && login_->exchange) app_.http().cancel(login_->exchange);
    for (engine::HttpRequestId id : requests_) app_.http().cancel(id);
}

std::string FacebookClient::redirectUri() const {
    return login_ ? login_->redirectUri : std::string();
}

// The expiration is in seconds since the Unix epoch. It is not examined here: a session that has
// already run out is stored too, and login() without permissions then reports it as failed.
void FacebookClient::restoreSession(std::string token, double expiration) {
    if (token.empty()) {
        session_.reset();
    } else {
        session_ = Session{std::move(token), expiration};
    }
}

// Unlike logout(), this sends no event and leaves a waiting browser login alone.
void FacebookClient::forgetSession() {
    session_.reset();
}

// Without permissions this only asks whether the stored session still holds, and the browser stays
// closed. With permissions, even empty ones, a new browser login starts whether or not there is a
// session.
void FacebookClient::login(const std::string& appId,
                           const std::optional<std::string>& permissions) {
    if (appId.empty()) return queue(sessionEvent(fbevent::kLoginFailed));
    if (!permissions) {
        // A browser login still waiting goes on: only its redirect can end it.
        if (session_ && session_->expiration > epochSeconds()) {
            json e = sessionEvent(fbevent::kLogin);
            e["token"] = session_->token;
            e["expiration"] = session_->expiration;
            return queue(std::move(e));
        }
        return queue(sessionEvent(fbevent::kLoginFailed));
    }

    // A new browser login replaces the waiting one silently: no event tells of the old one's end.
    if (login_) {
        if (login_->exchange) app_.http().cancel(login_->exchange);
        login_.reset();  // its port is free again for this one
    }
    if (!graphAllowed_ || !dialogAllowed_) {
        engine::log(engine::LogLevel::warning,
                    "Facebook login: the Graph and dialog addresses must be https");
        return queue(sessionEvent(fbevent::kLoginFailed));
    }
    auto state = engine::crypto::randomBytes(kRandomBytes);
    auto verifier = engine::crypto::randomBytes(kRandomBytes);
    auto listener = engine::LoopbackListener::open(settings_.redirectPort);
    // All three are obtained before login_ is set, so a failure here leaves no half-made login
    // behind.
    if (!state || !verifier || !listener) {
        if (!listener) {
            engine::log(engine::LogLevel::warning,
                        "Facebook login: cannot listen on 127.0.0.1:", settings_.redirectPort);
        }
        return queue(sessionEvent(fbevent::kLoginFailed));
    }

    auto login = std::make_unique<BrowserLogin>();
    login->appId = appId;
    login->state = engine::crypto::base64UrlEncode(*state);
    login->verifier = engine::crypto::base64UrlEncode(*verifier);
    // The port is asked of the listener, which has to be done before it is moved away below. The
    // exchange must later repeat this same address, so it is kept with the login.
    login->redirectUri = "http://127.0.0.1:" + std::to_string(listener->port()) + "/";
    login->listener = std::move(listener);
    login->deadlineMs = clock_() + kLoginTimeoutMs;
    const std::string url =
        settings_.dialogBase + "/dialog/oauth?" +
        engine::Http::formEncode({
            {"client_id", appId},
            {"redirect_uri", login->redirectUri},
            {"state", login->state},
            {"response_type", "code"},
            {"scope", *permissions},
            {"code_challenge",
             engine::crypto::base64UrlEncode(engine::crypto::sha256(login->verifier))},
            {"code_challenge_method", "S256"},
        });
    // Stored before the browser opens, so that redirectUri() already answers during the opener's
    // call and endLogin() has a login to clear if it fails.
    login_ = std::move(login);
    if (!opener_ || !opener_(url)) {
        engine::log(engine::LogLevel::warning, "Facebook login: the browser could not be opened");
        endLogin(fbevent::kLoginFailed);
        return;
    }
    updateFrameListener();
}

// Ends a waiting browser login as well; the logout event is the only one sent for both.
void FacebookClient::logout() {
    if (login_) {
        if (login_->exchange) app_.http().cancel(login_->exchange);
        login_.reset();
    }
    session_.reset();
    queue(sessionEvent(fbevent::kLogout));
}

// Ends in one request event, whether the call is refused, fails or succeeds. A token named in the
// parameters takes precedence over the session's.
void FacebookClient::request(std::string_view path, std::string_view method, const json& params) {
    if (!graphAllowed_) {
        json e = event(fbevent::kRequest);
        e["isError"] = true;
        e["response"] = "the Graph address must be https";
        return queue(std::move(e));
    }
    Fields fields = fieldsOf(params);
    if (session_ && findField(fields, "access_token").empty()) {
        fields.emplace_back("access_token", session_->token);
    }
    engine::HttpRequest r;
    r.method = method.empty() ? "GET" : std::string(method);
    r.url = graphUrl(path);
    // A GET has its fields in the address, any other method in a form body.
    if (r.method == "GET") {
        if (!fields.empty()) r.url += "?" + engine::Http::formEncode(fields);
    } else {
        r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
        r.body = engine::Http::formEncode(fields);
    }
    // Only the path is told: a GET carries the token in its address.
    send(std::move(r), [this, what = std::string(path)](const engine::HttpResponse& answer) {
        json e = event(fbevent::kRequest);
        // No answer at all and a status outside 200 to 299 both count as errors. The response then
        // still holds the server's body if there was one, so the listener can read the reason;
        // otherwise it holds the transport's error text.
        e["isError"] = !answer.ok || answer.status < 200 || answer.status >= 300;
        e["response"] = answer.ok ? answer.body : answer.error;
        if (e["isError"].get<bool>()) {
            engine::log(engine::LogLevel::warning, "the Facebook request \"", what, "\" failed: ",
                        answer.ok ? "status " + std::to_string(answer.status) : answer.error);
        }
        deliver(e);
    });
}

// The event tells only whether the browser was opened; what the player then does in the dialog is
// not reported back.
void FacebookClient::showDialog(std::string_view name, const json& params) {
    json e = event(fbevent::kDialog);
    e["data"] = std::string(name);
    bool opened = false;
    if (dialogAllowed_) {
        opened = opener_ && opener_(settings_.dialogBase + "/dialog/" + std::string(name) + "?" +
                                    engine::Http::formEncode(fieldsOf(params)));
    }
    e["isError"] = !opened;
    e["response"] = opened ? "opened in the browser" : "the browser could not be opened";
    queue(std::move(e));
}

// Sends no event: success is silent and a failure is only logged.
void FacebookClient::publishInstall(const std::string& appId, const std::string& anonId) {
    if (appId.empty() || !graphAllowed_) return;
    Fields fields = {{"event", "MOBILE_APP_INSTALL"},
                     {"anon_id", anonId},
                     {"application_tracking_enabled", "0"},
                     {"advertiser_tracking_enabled", "0"}};
    if (!settings_.clientToken.empty()) {
        // The application's own token, the two parts joined by "|": "12" and "ab" give "12|ab".
        fields.emplace_back("access_token", appId + "|" + settings_.clientToken);
    }
    engine::HttpRequest r;
    r.method = "POST";
    r.url = graphUrl(appId + "/activities");
    r.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    r.body = engine::Http::formEncode(fields);
    send(std::move(r), [](const engine::HttpResponse& answer) {
        if (answer.ok && answer.status >= 200 && answer.status < 300) return;
        engine::log(engine::LogLevel::warning, "the Facebook install report failed: ",
                    answer.ok ? "HTTP " + std::to_string(answer.status) : answer.error);
    });
}

// The login is polled first, so that a failure found there is delivered in this same frame.
void FacebookClient::step() {
    pollLogin();
    // Handlers may queue more; those wait for the next frame.
    std::vector<json> events;
    // Swapping empties the queue before the first handler runs, so a handler that queues an event
    // cannot disturb the loop.
    events.swap(queued_);
    for (const json& e : events) deliver(e);
    updateFrameListener();
}

void FacebookClient::pollLogin() {
    if (!login_ || !login_->listener) return;
    BrowserLogin& l = *login_;
    // The handler runs inside the listener's own poll, so it only records the outcome in the
    // login. Ending the login there would destroy the listener while it is still at work.
    l.listener->poll([&l](std::string_view target) -> engine::LoopbackPage {
        const size_t mark = target.find('?');
        // Browsers also ask for things such as "/favicon.ico"; that gets a 404 and the login goes
        // on waiting.
        if (target.substr(0, mark) != "/") return {404, page("Not found.")};
        // The first outcome stands: a reloaded page or a second redirect cannot change it.
        if (l.code || l.failedPhase) return {200, page("You can close this window.")};
        const auto query = parseQuery(mark == std::string_view::npos ? std::string_view()
                                                                     : target.substr(mark + 1));
        const auto find = [&query](std::string_view key) {
            for (const auto& [k, v] : query) {
                if (k == key) return v;
            }
            return std::string();
        };
        auto failed = [&l](const char* phase, std::string why, int status, const char* text) {
            engine::log(engine::LogLevel::warning, "Facebook login: ", why);
            l.failedPhase = phase;
            return engine::LoopbackPage{status, page(text)};
        };
        constexpr const char* kForeign = "This login did not come from Tumblet. Please try again.";
        if (query.empty()) {
            return failed(fbevent::kLoginFailed,
                          "the browser came back to an address without a query", 400, kForeign);
        }
        // Checked before the code and the error are read, so both count only when the redirect
        // carries the state made for this login.
        if (find("state") != l.state) {
            return failed(fbevent::kLoginFailed,
                          find("state").empty()
                              ? "the address the browser came back to has no state"
                              : "the address the browser came back to has another login's state",
                          400, kForeign);
        }
        if (const std::string code = find("code"); !code.empty()) {
            l.code = code;
            return {200, page("Done. You can close this window and go back to Tumblet.")};
        }
        constexpr const char* kUndone = "The login did not complete. You can close this window.";
        const std::string error = find("error");
        // The player's refusal gets a phase of its own, so the listener can tell it from a fault.
        if (error == "access_denied")
            return failed(fbevent::kLoginCancelled, "cancelled in the browser", 200, kUndone);
        return failed(fbevent::kLoginFailed,
                      error.empty() ? "the address the browser came back to has neither a code "
                                      "nor an error"
                                    : "Facebook answered the error \"" + printable(error) + "\"",
                      200, kUndone);
    });
    // A recorded outcome is looked at before the deadline, so a redirect that arrives in the last
    // frame still counts.
    if (l.failedPhase) {
        endLogin(l.failedPhase);
    } else if (l.code) {
        // The port has served its purpose. With the listener gone this method returns at its first
        // line, so the deadline covers only the wait for the browser; the exchange has the
        // request's own timeout.
        l.listener.reset();
        exchangeCode(*l.code);
    } else if (clock_() >= l.deadlineMs) {
        engine::log(engine::LogLevel::warning,
                    "Facebook login: no answer from the browser in time");
        endLogin(fbevent::kLoginFailed);
    }
}

// Needs a login in login_. The verifier sent here proves that the sender is the one who put its
// hash into the dialog's address.
void FacebookClient::exchangeCode(const std::string& code) {
    BrowserLogin& l = *login_;
    engine::HttpRequest r;
    r.url = graphUrl("oauth/access_token") + "?" +
            engine::Http::formEncode({{"client_id", l.appId},
                                      {"redirect_uri", l.redirectUri},
                                      {"code_verifier", l.verifier},
                                      {"code", code}});
    r.timeoutMs = kRequestTimeoutMs;
    r.maxBytes = kMaxAnswerBytes;
    l.exchange = app_.http().request(std::move(r), [this](const engine::HttpResponse& answer) {
        if (!login_) return;
        // The request has ended, so endLogin() below must find nothing to cancel.
        login_->exchange = 0;
        // A failed request or status leaves a null value, which the check below treats like an
        // answer without a token.
        const json body = answer.ok && answer.status >= 200 && answer.status < 300
                              ? engine::parseJsonOrDiscarded(answer.body)
                              : json();
        const auto token = body.is_object() ? body.find("access_token") : body.end();
        if (!body.is_object() || token == body.end() || !token->is_string() ||
            token->get_ref<const std::string&>().empty()) {
            engine::log(
                engine::LogLevel::warning, "Facebook login: the code was not exchanged for a token",
                answer.ok ? " (HTTP " + std::to_string(answer.status) + ")" : ": " + answer.error);
            endLogin(fbevent::kLoginFailed);
            updateFrameListener();
            return;
        }
        // A lifetime of 5000 received at 1000000 expires at 1005000. One that is missing, not a
        // number, zero or negative counts as 3600, giving 1003600.
        const auto lifetime = body.find("expires_in");
        const double seconds =
            lifetime != body.end() && lifetime->is_number() && lifetime->get<double>() > 0
                ? lifetime->get<double>()
                : kDefaultTokenLifetimeSeconds;
        // The session is set and the login cleared before the event goes out, so a handler may at
        // once send requests or log in again.
        session_ = Session{token->get<std::string>(), epochSeconds() + seconds};
        login_.reset();
        json e = sessionEvent(fbevent::kLogin);
        e["token"] = session_->token;
        e["expiration"] = session_->expiration;
        updateFrameListener();
        deliver(e);
    });
}

// The phase must not point into the login, which is gone before the event is made; the callers
// pass constants.
void FacebookClient::endLogin(const char* phase) {
    if (login_ && login_->exchange) app_.http().cancel(login_->exchange);
    login_.reset();
    queue(sessionEvent(phase));
}

void FacebookClient::queue(json e) {
    queued_.push_back(std::move(e));
    updateFrameListener();
}

// Keeps the rule that step() runs each frame exactly while events wait or a port is open. Call it
// after changing either. During the exchange no frames are needed, since the HTTP callback carries
// on.
void FacebookClient::updateFrameListener() {
    const bool needed = !queued_.empty() || (login_ && login_->listener);
    if (needed && !frameListener_) {
        frameListener_ = app_.frameListeners().add([this] { step(); });
    } else if (!needed) {
        frameListener_.reset();
    }
}

void FacebookClient::deliver(const json& e) {
    if (listener_) listener_(e);
}

// Sets the common time and size limits, replacing any in the request, and keeps the number so that
// the destructor can cancel it.
engine::HttpRequestId FacebookClient::send(engine::HttpRequest r,
                                           std::function<void(const engine::HttpResponse&)> done) {
    r.timeoutMs = kRequestTimeoutMs;
    r.maxBytes = kMaxAnswerBytes;
    // The callback needs the request's number, which is known only once request() returns; the
    // shared cell is filled in then.
    auto id = std::make_shared<engine::HttpRequestId>(0);
    *id = app_.http().request(std::move(r),
                              [this, id, done = std::move(done)](const engine::HttpResponse& a) {
                                  // Removed before the handler runs, so the list holds no request
                                  // that has already ended.
                                  std::erase(requests_, *id);
                                  done(a);
                              });
    requests_.push_back(*id);
    return *id;
}

// "me" and "/me" give the same address, with a single slash after the base.
std::string FacebookClient::graphUrl(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return settings_.graphBase + "/" + std::string(path);
}

// "a%20b+c" becomes "a b c". A "%" without two hexadecimal digits after it stays as it is, so "5%"
// remains "5%".
std::string urlDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// "a=1&&b&c=x=y" gives (a, 1), (b, ""), (c, "x=y"): empty parts are skipped and only the first "="
// divides. Splitting comes before decoding, so an encoded "&" stays inside its value. Order and
// duplicates are kept.
std::vector<std::pair<std::string, std::string>> parseQuery(std::string_view query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    while (!query.empty()) {
        const size_t end = query.find('&');
        std::string_view part = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view() : query.substr(end + 1);
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        pairs.emplace_back(urlDecode(part.substr(0, eq)), eq == std::string_view::npos
                                                              ? std::string()
                                                              : urlDecode(part.substr(eq + 1)));
    }
    return pairs;
}

// Accepts https for any host but plain http for this machine only, so that tokens do not cross a
// network unencrypted. The scheme may be in capitals.
bool isSecureOrLoopback(std::string_view url) {
    const auto startsWith = [&url](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        }
        return true;
    };
    if (startsWith("https://")) return url.size() > 8;
    if (!startsWith("http://")) return false;
    std::string_view authority = url.substr(7);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // In "localhost:1@other" the host is "other", yet the cut at the first ":" below would read
    // "localhost"; so an address that names a user is refused.
    if (authority.find('@') != std::string_view::npos) return false;
    std::string_view host;
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        // The brackets stay on, since isLoopbackHost() compares with "[::1]".
        host = authority.substr(0, close + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    return cloud_wire::isLoopbackHost(host);
}

}  // namespace online
