/*
 * Runs the HTTP client against real servers on loopback addresses and checks what its callbacks
 * receive. The fixture's server answers on a thread of its own, while the client is driven by
 * poll() on the test's thread. A test builds a request with get() and hands it to fetch(), which
 * polls until the callback has stored an answer or the time is up. The server has to be bound
 * before a URL can be made, since the port is picked at that moment. At the end the client goes
 * first, then the server stops and its thread is joined.
 */
#include "engine/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "engine/files.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A loopback server on a random port, with the answers the tests need.
class HttpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("hello " + req.get_param_value("name"), "text/plain");
        });
        server_.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Content-Type") + "\n" +
                                req.get_header_value("X-Game") + "\n" + req.body,
                            "text/plain");
        });
        // The digits in the path become the status, so "/status/404" answers 404. Text other than
        // digits doesn't match the route, so std::stoi gets digits to work on.
        server_.Get(R"(/status/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.status = std::stoi(req.matches[1]);
            // A 204 has no body: one sent anyway would be read as the next answer's start.
            if (res.status != 204) res.set_content("status body", "text/plain");
        });
        // Takes up to 100 waits of 10 ms, about a second, which is well past the 150 ms timeout
        // used in the failure test. Checking stopping_ on each turn lets teardown end the wait
        // early.
        server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
            for (int i = 0; i < 100 && !stopping_; ++i) std::this_thread::sleep_for(10ms);
            res.set_content("late", "text/plain");
        });
        // set_content() knows the whole size, so this body is announced by a Content-Length. It is
        // twice the 50,000 cap of the failure test and exactly the 100,000 cap of the request that
        // must fit.
        server_.Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(100000, 'b'), "application/octet-stream");
        });
        server_.Get("/chunked", [](const httplib::Request&, httplib::Response& res) {
            // No length up front: the cap must hold while the body streams in.
            res.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                // Ten pieces of 10,000 make 100,000 bytes. Against a cap of 50,000 the sixth piece
                // is the first one over.
                std::string piece(10000, 'c');
                for (int i = 0; i < 10; ++i) sink.write(piece.data(), piece.size());
                // Ends the chunked body. Without it the server would call the provider again for
                // more data.
                sink.done();
                return true;
            });
        });
        server_.Get("/to-ftp", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("ftp://127.0.0.1/file");
        });
        server_.Get("/to-hello", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/hello?name=again");
        });
        // "/redirect?status=307&to=URL" for any method; "/loop" without end.
        auto redirect = [](const httplib::Request& req, httplib::Response& res) {
            // The server has already decoded the query, so "to" can hold a full URL with a query
            // of its own, provided the caller encoded it.
            res.set_redirect(req.get_param_value("to"), std::stoi(req.get_param_value("status")));
        };
        server_.Get("/redirect", redirect);
        server_.Post("/redirect", redirect);
        server_.Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        // Binding happens here rather than on the server thread, so that port_ is known before
        // url() needs it and isn't written again later.
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        // listen_after_bind() blocks until stop(), hence the thread. The wait after it makes sure
        // that the server is up before a test sends to it or teardown stops it.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);

        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        http_.reset();  // closes kept-alive connections, so the server stops at once
        // Set before stop() and join(), so that a handler still waiting in "/slow" leaves its loop
        // within about 10 ms. It is atomic because handlers read it on the server's threads.
        stopping_ = true;
        server_.stop();
        // A std::thread that is still joinable when destroyed ends the program, and the thread
        // uses server_ until it returns.
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // A GET of a path on the server (or of a full URL when it has a scheme).
    HttpRequest get(const std::string& path) const {
        HttpRequest request;
        // Anything that doesn't begin with "/" is passed on untouched, which is how the failure
        // test gets "not a url" and other protocols to the client.
        request.url = path.starts_with("/") ? url(path) : path;
        return request;
    }
    // The same with one field changed by the caller.
    template <class Change>
    HttpRequest get(const std::string& path, Change change) const {
        HttpRequest request = get(path);
        change(request);
        return request;
    }

    // Polls like the frame loop does, until the answer comes or five seconds pass.
    std::optional<HttpResponse> fetch(HttpRequest request) {
        std::optional<HttpResponse> answer;
        // The answer is copied out because the callback sees it just by reference. An empty result
        // means that nothing came within the limit, so callers use ASSERT_TRUE before they look
        // inside.
        http_->request(std::move(request), [&](const HttpResponse& r) { answer = r; });
        pollUntil([&] { return answer.has_value(); });
        return answer;
    }
    template <class Done>
    void pollUntil(Done done, std::chrono::milliseconds limit = 5s) {
        // The condition is tested before the first poll, so one that already holds polls nothing.
        // One that never holds turns this into "keep polling for the given time", which the
        // cancellation test relies on. The steady clock keeps the limit right even if the system
        // time is changed.
        auto end = std::chrono::steady_clock::now() + limit;
        while (!done() && std::chrono::steady_clock::now() < end) {
            http_->poll();
            std::this_thread::sleep_for(2ms);
        }
    }

    httplib::Server server_;
    std::thread thread_;
    std::atomic<bool> stopping_ = false;
    int port_ = 0;
    test_util::TempDir temp_;
    // Refers into temp_, so it must be declared after it: members are initialised in the order of
    // declaration.
    const fs::path& dir_ = temp_.path();
    // Optional so that TearDown() can destroy the client while the server is still running.
    // std::in_place builds it together with the fixture.
    std::optional<Http> http_{std::in_place};
};

TEST_F(HttpTest, GetAnswersOnALaterPoll) {
    bool called = false;
    HttpRequestId id =
        http_->request(get("/hello?name=rock"), [&](const HttpResponse&) { called = true; });
    // Ids are above zero, which leaves 0 free to mean "no request yet", as the cancellation test
    // uses it.
    EXPECT_GT(id, 0);
    EXPECT_FALSE(called);  // never from inside request()
    EXPECT_EQ(http_->inFlight(), 1u);

    // A second request may well answer before the first: wait for both.
    auto answer = fetch(get("/hello?name=rock"));
    pollUntil([&] { return called; });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "hello rock");
    EXPECT_TRUE(called);
    // Both callbacks have run by now, and an answered request no longer counts as in flight.
    EXPECT_EQ(http_->inFlight(), 0u);
}

TEST_F(HttpTest, PostSendsTheFormBodyAndHeaders) {
    // A space becomes %20 rather than a plus sign, the comma is encoded too, and an empty value
    // keeps its name and equals sign.
    std::string form = Http::formEncode({{"name", "Rock & Roll"}, {"score", "1,000"}, {"e", ""}});
    EXPECT_EQ(form, "name=Rock%20%26%20Roll&score=1%2C000&e=");
    auto answer = fetch(get("/echo", [&](auto& r) {
        r.method = "POST";
        r.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Game", "tumblet"}};
        r.body = form;
    }));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_EQ(answer->body, "application/x-www-form-urlencoded\ntumblet\n" + form);
}

TEST_F(HttpTest, StatusCodesAndRedirects) {
    struct Case {
        const char* path;
        bool ok;
        long status;
        const char* body;
    };
    // ok tells whether the exchange was completed, not whether the status is a good one: 404 and
    // 500 are ok and bring their bodies. The refused redirect isn't ok, yet it still reports the
    // 302 it stopped at.
    const Case cases[] = {
        {"/status/204", true, 204, ""},
        {"/status/404", true, 404, "status body"},
        {"/status/500", true, 500, "status body"},
        {"/to-hello", true, 200, "hello again"},
        {"/to-ftp", false, 302, ""},  // other protocols are never followed
    };
    for (const Case& c : cases) {
        auto answer = fetch(get(c.path));
        ASSERT_TRUE(answer) << c.path;
        EXPECT_EQ(answer->ok, c.ok) << c.path;
        EXPECT_EQ(answer->status, c.status) << c.path;
        EXPECT_EQ(answer->body, c.body) << c.path;
        // The error text is empty exactly when ok is true.
        EXPECT_EQ(answer->error.empty(), c.ok) << c.path << " " << answer->error;
    }
}

// Another server at another address, that notes every request it is sent.
class RecordingServer {
  public:
    // Starts serving at once when the address can be bound. If it can't, no thread is started and
    // bound() returns false, which the test checks first.
    RecordingServer(const char* host, int port) {
        auto note = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // One line per request: a plain GET of "/taken" without header or body becomes "GET
            // /taken [] ", with the trailing space. The lock is needed because handlers run on
            // server threads while the test reads the list.
            seen_.push_back(req.method + " " + req.path + " [" + req.get_header_value("X-Game") +
                            "] " + req.body);
            res.set_content("elsewhere", "text/plain");
        };
        // The pattern matches every path, so a request that should not have come here is noted
        // wherever it was aimed.
        server_.Get("/.*", note);
        server_.Post("/.*", note);
        bound_ = server_.bind_to_port(host, port);
        if (!bound_) return;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~RecordingServer() {
        server_.stop();
        // After a failed bind there is no thread, and joining one that was never started throws.
        if (thread_.joinable()) thread_.join();
    }
    bool bound() const { return bound_; }
    std::vector<std::string> seen() {
        // Returns a copy made under the lock, so the caller can compare it while the server goes
        // on.
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    httplib::Server server_;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
    bool bound_ = false;
};

// A request with a body or headers of its own is followed only to where it was sent: neither
// reaches another host, nor the same host at another port.
TEST_F(HttpTest, RedirectsCarryBodiesAndHeadersToTheSameServerOnly) {
    // The same port at another loopback address is another host.
    RecordingServer otherHost("127.0.0.2", port_);
    ASSERT_TRUE(otherHost.bound());
    const std::string elsewhere = "http://127.0.0.2:" + std::to_string(port_) + "/taken";
    httplib::Server spare;  // a port of this host that is not the server's
    // The spare server holds its port during the test but doesn't accept connections. A redirect
    // followed there could not produce the 307 that its case expects.
    const int otherPort = spare.bind_to_any_port("127.0.0.1");
    const std::string otherPortUrl = "http://127.0.0.1:" + std::to_string(otherPort) + "/taken";

    struct Case {
        const char* name;
        std::string method, status, to;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool ok;
        long answerStatus;
        std::string answer;
    };
    const std::vector<std::pair<std::string, std::string>> game = {{"X-Game", "tumblet"}};
    // A refused redirect keeps its own status and an empty body. In the first case the request
    // names no Content-Type, and the echo shows that a body then goes out as a form. The 303 case
    // must turn into a GET, since "/hello" has no POST route, while 307 keeps the method and the
    // body.
    const Case cases[] = {
        {"POST kept on the same server", "POST", "307", url("/echo"), game, "score=9", true, 200,
         "application/x-www-form-urlencoded\ntumblet\nscore=9"},
        {"POST to another host", "POST", "307", elsewhere, game, "score=9", false, 307, ""},
        {"POST without headers to another host",
         "POST",
         "308",
         elsewhere,
         {},
         "score=9",
         false,
         308,
         ""},
        {"POST to another port", "POST", "307", otherPortUrl, {}, "score=9", false, 307, ""},
        {"GET with a header to another host", "GET", "302", elsewhere, game, "", false, 302, ""},
        {"POST answered 303 fetches the new place", "POST", "303", url("/hello?name=seen"), game,
         "score=9", true, 200, "hello seen"},
        {"a plain GET goes anywhere", "GET", "302", elsewhere, {}, "", true, 200, "elsewhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The target has to be encoded: "/hello?name=seen" holds "?" and "=" of its own and must
        // arrive as one value.
        const std::string query = Http::formEncode({{"status", c.status}, {"to", c.to}});
        auto answer = fetch(get("/redirect?" + query, [&](auto& r) {
            r.method = c.method;
            r.headers = c.headers;
            r.body = c.body;
            // Shorter than the five seconds fetch() waits, so a redirect that is followed into
            // silence comes back as an error and not as a missing answer.
            r.timeoutMs = 3000;
        }));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok) << answer->error;
        EXPECT_EQ(answer->status, c.answerStatus);
        EXPECT_EQ(answer->body, c.answer);
        if (!c.ok) {
            EXPECT_NE(answer->error.find("not followed"), std::string::npos) << answer->error;
        }
    }
    // Only the plain GET reached the other host.
    EXPECT_EQ(otherHost.seen(), std::vector<std::string>{"GET /taken [] "});

    // "/loop" points at itself, so the answer can come only from the client giving up after some
    // number of hops.
    auto loop = fetch(get("/loop"));
    ASSERT_TRUE(loop);
    EXPECT_FALSE(loop->ok);
    EXPECT_NE(loop->error.find("redirects"), std::string::npos) << loop->error;
}

TEST_F(HttpTest, FailuresComeBackAsErrors) {
    auto slow = fetch(get("/slow", [](auto& r) { r.timeoutMs = 150; }));
    ASSERT_TRUE(slow);
    EXPECT_FALSE(slow->ok);
    EXPECT_FALSE(slow->error.empty());

    // One body announces its length and the other doesn't, and the cap has to hold for both. What
    // was received up to then is not handed out.
    for (const char* path : {"/big", "/chunked"}) {
        auto big = fetch(get(path, [](auto& r) { r.maxBytes = 50000; }));
        ASSERT_TRUE(big) << path;
        EXPECT_FALSE(big->ok) << path;
        EXPECT_TRUE(big->body.empty()) << path;
        EXPECT_NE(big->error.find("larger"), std::string::npos) << big->error;
    }
    // The cap is inclusive: 100,000 bytes pass a limit of 100,000.
    auto fits = fetch(get("/big", [](auto& r) { r.maxBytes = 100000; }));
    ASSERT_TRUE(fits);
    EXPECT_TRUE(fits->ok);
    EXPECT_EQ(fits->body.size(), 100000u);

    // Even a URL that is refused outright is reported through the callback, so callers have a
    // single place to handle failures.
    for (const char* bad : {"file:///etc/hostname", "ftp://127.0.0.1/", "not a url"}) {
        auto refused = fetch(get(bad));
        ASSERT_TRUE(refused) << bad;
        EXPECT_FALSE(refused->ok) << bad;
        EXPECT_TRUE(refused->body.empty()) << bad;
    }
}

TEST_F(HttpTest, CancelledCallbacksNeverRun) {
    int slowCalls = 0, otherCalls = 0;
    HttpRequestId slow = http_->request(get("/slow"), [&](auto&) { ++slowCalls; });
    // The request leaves the count at once, without a poll in between.
    http_->cancel(slow);
    EXPECT_EQ(http_->inFlight(), 0u);

    // Two answers finishing in the same poll: the first cancels the second.
    // Under load the second may come back a poll earlier; then there is nothing to cancel.
    HttpRequestId second = 0;
    bool first = false, cancelledSecond = false;
    http_->request(get("/status/200"), [&](auto&) {
        first = true;
        // Notes whether the second answer was still outstanding. The final check expects 0 calls
        // if it was, and 1 if it had already been delivered.
        cancelledSecond = otherCalls == 0;
        http_->cancel(second);
    });
    // The first callback holds this variable by reference. The id is in place in time because
    // callbacks don't run from inside request().
    second = http_->request(get("/status/200"), [&](auto&) { ++otherCalls; });
    // Send both, then let both answers arrive before the next poll delivers them together.
    http_->poll();
    std::this_thread::sleep_for(100ms);
    pollUntil([&] { return first && http_->inFlight() == 0; });
    EXPECT_TRUE(first);
    // The condition is never true, so this polls for another 100 ms and gives a stray callback the
    // chance to show up.
    pollUntil([] { return false; }, 100ms);
    EXPECT_EQ(slowCalls, 0);
    EXPECT_EQ(otherCalls, cancelledSecond ? 0 : 1);
}

TEST_F(HttpTest, DestroyingWithRequestsInFlightCallsNothing) {
    bool called = false;
    {
        // A client of its own, destroyed at the end of the block with both requests still waiting
        // for "/slow". The flag lives outside the block, so it can be read afterwards.
        Http http;
        http.request(get("/slow"), [&](auto&) { called = true; });
        http.request(get("/slow"), [&](auto&) { called = true; });
        http.poll();
    }
    EXPECT_FALSE(called);
}

TEST_F(HttpTest, DownloadWritesTheFileOnlyOnSuccess) {
    fs::path file = dir_ / "picture.bin";
    auto answer = fetch(get("/big", [&](auto& r) { r.downloadPath = file; }));
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    // The bytes went to the file, so the body stays empty.
    EXPECT_TRUE(answer->body.empty());
    EXPECT_EQ(Files::read(file), std::string(100000, 'b'));

    // This answer has a body, "status body", which must not replace the picture saved before.
    auto missing = fetch(get("/status/404", [&](auto& r) { r.downloadPath = file; }));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(Files::read(file), std::string(100000, 'b'));  // the old file stays

    // The directory "no/dir" doesn't exist, so the file can't be created. That failure arrives in
    // the answer like a network error.
    auto unwritable =
        fetch(get("/big", [&](auto& r) { r.downloadPath = dir_ / "no" / "dir" / "f"; }));
    ASSERT_TRUE(unwritable);
    EXPECT_FALSE(unwritable->ok);
}

}  // namespace
}  // namespace engine
