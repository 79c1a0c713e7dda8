/*
 * Tests Leaderboard from two sides: against a fake that records calls, and against the desktop's
 * local services in a headless App. With the fake, each callback is held until answerAll, so a
 * test can look at the calls and printed notices both before and after an answer. With the local
 * services the answers come when a frame runs, so those tests post, run a frame, and then read the
 * stored JSON file or the rows of the overlay view. Both groups take their ids and thresholds from
 * androidSettings, where the two lists are paired by position.
 */
#include "online/leaderboard.h"

#include <gtest/gtest.h>

#include <ctime>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/files.h"
#include "online/game_services_local.h"
#include "shell/context.h"
#include "shell/headless_app.h"

namespace online {
namespace {

using nlohmann::json;

// The order matters: the tests expect the first n of these for a score that reaches n thresholds.
const std::vector<std::string> kAchievementIds = {"CgkIachieve0000001", "CgkIachieve0000002",
                                                  "CgkIachieve0000003", "CgkIachieve0000004",
                                                  "CgkIachieve0000005", "CgkIachieve0000006"};

// Thresholds ascend and match kAchievementIds index by index, so 600 reaches 100 and 500 and
// stands for the first two ids. Adding a threshold means adding an id at the same place.
shell::ProcessSettings androidSettings() {
    shell::ProcessSettings s;
    s.leaderboardID = "CgkIleaderboard001";
    s.achievements = kAchievementIds;
    s.scoreToAchieve = {100, 500, 1000, 5000, 10000, 50000};
    return s;
}

// Records what is asked of it; answers when told to.
class FakeServices : public GameServices {
  public:
    std::vector<std::string> calls;
    // Callbacks not answered yet, in the order they were asked for.
    std::vector<Done> waiting;
    // Read when answerAll runs, not when a call is recorded, so a test may set it at any moment
    // before the answers.
    bool answerWith = true;

    // Any service other than googlePlayGames is recorded as "init gamecenter".
    void init(Service s, Done d) override {
        calls.push_back(s == Service::googlePlayGames ? "init google" : "init gamecenter");
        waiting.push_back(std::move(d));
    }
    void login(bool userInitiated, Done d) override {
        calls.push_back(userInitiated ? "login by user" : "login");
        waiting.push_back(std::move(d));
    }
    // Queues no callback, as showAchievements does not either: views have no answer to wait for.
    void showLeaderboard(std::string_view id) override {
        calls.push_back("leaderboard view " + std::string(id));
    }
    void showAchievements() override { calls.push_back("achievements view"); }
    // The quotes around the id keep an empty one visible in the record, as in "post 60000 to ''".
    void submitScore(std::string_view id, int64_t score, Done d) override {
        calls.push_back("post " + std::to_string(score) + " to '" + std::string(id) + "'");
        waiting.push_back(std::move(d));
    }
    void unlockAchievement(std::string_view id, Done d) override {
        calls.push_back("unlock " + std::string(id));
        waiting.push_back(std::move(d));
    }
    // Answers what is waiting now and nothing newer. The list is moved out first because a
    // callback may ask for more, as init's answer leads to a login, and that would grow the vector
    // being walked. Such new callbacks stay in waiting for the next answerAll.
    void answerAll() {
        auto now = std::move(waiting);
        waiting.clear();
        for (auto& d : now) d(answerWith);
    }
};

// Builds a Leaderboard over a FakeServices and keeps a way to look into the fake. Members are
// destroyed in reverse order, so the board goes before the settings it was built from.
struct Fixture {
    explicit Fixture(shell::ProcessSettings s, std::string platform = "Android")
        : settings(std::move(s)) {
        auto owned = std::make_unique<FakeServices>();
        // The plain pointer is taken before ownership moves to the board; it stays valid only as
        // long as board lives.
        fake = owned.get();
        board = std::make_unique<Leaderboard>(settings, std::move(platform), std::move(owned));
    }
    shell::ProcessSettings settings;
    FakeServices* fake = nullptr;
    std::unique_ptr<Leaderboard> board;
};

TEST(Leaderboard, PostsTheScoreAndUnlocksEveryReachedThreshold) {
    struct Case {
        int64_t score;
        size_t unlocked;  // the first n achievements
    };
    // Meeting a threshold counts: 99 unlocks nothing and 100 unlocks one. 4999 stops at three,
    // 5000 gives the fourth, and 70000 gives no more than the six there are.
    const Case cases[] = {{99, 0},   {100, 1},   {4999, 3}, {1001, 3},
                          {5000, 4}, {50000, 6}, {70000, 6}};
    for (const Case& c : cases) {
        Fixture f(androidSettings());
        // No answer is ever given here, so the unlocks must go out without waiting for the post to
        // succeed.
        f.board->addScoreToLeaderboard(c.score);
        std::vector<std::string> expected = {"post " + std::to_string(c.score) +
                                             " to 'CgkIleaderboard001'"};
        // The post comes first, then the unlocks from the lowest threshold up; the comparison is
        // of the whole ordered list.
        for (size_t i = 0; i < c.unlocked; ++i) expected.push_back("unlock " + kAchievementIds[i]);
        EXPECT_EQ(f.fake->calls, expected) << c.score;
    }
}

TEST(Leaderboard, ElsewhereTheScoreGoesToTheEmptyIdWithoutAchievements) {
    Fixture f(shell::ProcessSettings{}, "Linux");
    // 60000 is beyond every threshold in androidSettings, so a board that had those would add six
    // unlocks after the post.
    f.board->addScoreToLeaderboard(60000);
    EXPECT_EQ(f.fake->calls, std::vector<std::string>{"post 60000 to ''"});
}

TEST(Leaderboard, PrintsTheNoticesForEveryAnswerGoodOrBad) {
    // The expected text is the same in both rounds: a failed answer prints the same notice as a
    // good one.
    for (bool ok : {true, false}) {
        Fixture f(androidSettings());
        f.fake->answerWith = ok;
        testing::internal::CaptureStdout();
        // One post and two unlocks, for 100 and 500, make the three notices expected below.
        f.board->addScoreToLeaderboard(600);
        const std::string beforeAnswers = testing::internal::GetCapturedStdout();
        EXPECT_EQ(beforeAnswers, "");
        // A second capture separates what is printed on asking from what is printed on answering.
        testing::internal::CaptureStdout();
        f.fake->answerAll();
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Score was posted\nachievement was unlocked\nachievement was unlocked\n");
    }
}

TEST(Leaderboard, ScoresGivenAsTextAreNumbers) {
    Fixture f(androidSettings());
    // 1200 passes 100, 500 and 1000, hence three unlocks. "12.7" loses its fraction, posts 12 and
    // reaches no threshold.
    f.board->addScoreToLeaderboard(std::string_view("1200"));
    f.board->addScoreToLeaderboard(std::string_view("12.7"));
    // Text without a number, and empty text, lead to no call at all, not to a post of 0.
    f.board->addScoreToLeaderboard(std::string_view("a lot"));
    f.board->addScoreToLeaderboard(std::string_view(""));
    EXPECT_EQ(f.fake->calls,
              (std::vector<std::string>{
                  "post 1200 to 'CgkIleaderboard001'", "unlock " + kAchievementIds[0],
                  "unlock " + kAchievementIds[1], "unlock " + kAchievementIds[2],
                  "post 12 to 'CgkIleaderboard001'"}));
}

TEST(Leaderboard, InitPicksTheServiceAndSignsInWhateverTheOutcome) {
    struct Case {
        const char* platform;
        bool initOk;
        const char* service;
    };
    // Only Android selects Google's service here; Linux and iOS share the other. The Linux round
    // answers init with false to show that the sign-in follows a failure too.
    for (const Case& c :
         {Case{"Android", true, "init google"}, Case{"Linux", false, "init gamecenter"},
          Case{"iOS", true, "init gamecenter"}}) {
        Fixture f(androidSettings(), c.platform);
        f.fake->answerWith = c.initOk;
        f.board->init();
        EXPECT_EQ(f.fake->calls, std::vector<std::string>{c.service}) << "sign-in waits";
        // Answers init alone. The login is asked for from within that answer, so its own callback
        // is left waiting.
        f.fake->answerAll();
        EXPECT_EQ(f.fake->calls, (std::vector<std::string>{c.service, "login by user"}));
    }
}

TEST(Leaderboard, ViewsAreAnnounced) {
    Fixture f(androidSettings());
    testing::internal::CaptureStdout();
    f.board->showLeaderboard();
    f.board->showAchievements();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "show_Leaderboard\nshow_Achievements\n");
    EXPECT_EQ(f.fake->calls, (std::vector<std::string>{"leaderboard view CgkIleaderboard001",
                                                       "achievements view"}));
}

// The desktop's own services over a headless App.
class LocalServicesTest : public ::testing::Test {
  protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on with an App
    // that did not start.
    void SetUp() override { ASSERT_TRUE(h.ok); }
    // Has to be called before board is used. The settings are stored first because both the
    // Leaderboard and its services are built from the member, not from the argument.
    void use(shell::ProcessSettings s, std::string platform = "Android") {
        settings = std::move(s);
        board = std::make_unique<Leaderboard>(settings, std::move(platform),
                                              makeLocalGameServices(*h.app, settings));
    }
    std::filesystem::path file() const { return h.dir.path() / "gameservices.json"; }
    // Reads the disk anew on each call, so it shows what was really saved. Nothing read gives a
    // null value, and text that does not parse gives a discarded one instead of an exception.
    json stored() const {
        auto text = engine::Files::read(file());
        return text ? json::parse(*text, nullptr, false) : json();
    }
    // The texts of the open overlay view's rows.
    std::vector<std::string> rows(const std::string& viewName) {
        std::vector<std::string> out;
        engine::Group& overlay = h.app->stage().overlay();
        // Gathers from every overlay view of that name, so a view left open by mistake would show
        // up as extra rows. Within a view only texts whose name starts with "servicesRow" count.
        for (int i = 0; i < overlay.numChildren(); ++i) {
            auto* view = dynamic_cast<engine::Group*>(overlay.child(i));
            if (!view || view->name() != viewName) continue;
            for (int j = 0; j < view->numChildren(); ++j)
                if (auto* t = dynamic_cast<engine::Text*>(view->child(j)))
                    if (t->name().rfind("servicesRow", 0) == 0) out.push_back(t->text());
        }
        return out;
    }
    // The scores a board keeps, best first; each carries the time it was made, when it has one.
    json scores(const std::string& id) const {
        // Kept in a local because the loop walks a reference into it. Indexing a const value adds
        // no key, so the id must already be in the book and its entries must be objects.
        const json book = stored();
        json out = json::array();
        for (const json& entry : book["leaderboards"][id]) out.push_back(entry["score"]);
        return out;
    }
    // Any child of the overlay counts as an open view.
    bool viewOpen() { return h.app->stage().overlay().numChildren() > 0; }
    void frames(int n) {
        for (int i = 0; i < n; ++i) h.app->runFrame();
    }

    // Declared first and so destroyed last: the board's services are built on this App.
    shell_test::HeadlessApp h;
    shell::ProcessSettings settings;
    std::unique_ptr<Leaderboard> board;
};

TEST_F(LocalServicesTest, ANewBestIsKeptWithTheAchievementsItReaches) {
    use(androidSettings());
    testing::internal::CaptureStdout();
    // 1234 passes 100, 500 and 1000, which gives one post notice and three unlock notices after
    // the frame.
    board->addScoreToLeaderboard(1234);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "answers come on the event loop";
    testing::internal::CaptureStdout();
    frames(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Score was posted\nachievement was unlocked\nachievement was unlocked\n"
              "achievement was unlocked\n");
    EXPECT_EQ(scores("CgkIleaderboard001"), json::array({1234}));
    // A missing time reads as 0, which fails the comparison below instead of throwing.
    const double at = stored()["leaderboards"]["CgkIleaderboard001"][0].value("at", 0.0);
    EXPECT_NEAR(at, static_cast<double>(std::time(nullptr)), 60) << "when it was made";
    EXPECT_EQ(stored()["achievements"],
              json::array({kAchievementIds[0], kAchievementIds[1], kAchievementIds[2]}));

    // A later best above 50000 asks for all six again; each is kept once.
    testing::internal::CaptureStdout();
    board->addScoreToLeaderboard(60000);
    frames(1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scores("CgkIleaderboard001"), json::array({60000, 1234}));
    // Three ids were stored before and six are asked for now, yet the list holds six, not nine.
    EXPECT_EQ(stored()["achievements"], json(kAchievementIds));
}

// Off Android there is no leaderboard id and no achievement: the device keeps its own board.
TEST_F(LocalServicesTest, WithoutALeaderboardIdTheDeviceKeepsItsOwnBoard) {
    use(shell::ProcessSettings{}, "Linux");
    testing::internal::CaptureStdout();
    board->addScoreToLeaderboard(900);
    frames(1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Score was posted\n");
    EXPECT_EQ(scores(""), json::array({900}));
    // The key is written with an empty list; a book without it would give null here and fail.
    EXPECT_EQ(stored()["achievements"], json::array());
    board->showLeaderboard();
    EXPECT_EQ(rows("leaderboardView"), std::vector<std::string>{"1.   900"});
}

// A board kept before the scores had dates reads on, its scores without a day.
TEST_F(LocalServicesTest, ScoresKeptWithoutADateStayAndRankWithNewOnes) {
    // Three sorts of entry: a bare number, a score with its time, and a string that is no score.
    // The temporary stream closes at the end of the statement, so the file is complete before
    // use() builds the services.
    std::ofstream(file()) << R"({"leaderboards":{"":[929,{"score":914,"at":1798891200},"x"]}})";
    use(shell::ProcessSettings{}, "Linux");
    testing::internal::CaptureStdout();
    board->addScoreToLeaderboard(920);
    frames(1);
    testing::internal::GetCapturedStdout();
    // 920 ranks between the two old scores and "x" is dropped. scores() reads objects only, so the
    // bare 929 must have been saved again as one.
    EXPECT_EQ(scores(""), json::array({929, 920, 914}));
    const json book = stored();
    const json& kept = book["leaderboards"][""];
    // An old score is given no made-up time, while the new one is stamped and the time already
    // kept survives the rewrite.
    EXPECT_FALSE(kept[0].contains("at"));
    EXPECT_TRUE(kept[1].contains("at"));
    EXPECT_EQ(kept[2]["at"], 1798891200);
}

TEST_F(LocalServicesTest, ACorruptFileIsAnEmptyBook) {
    // Broken JSON, a wrong type at the top, a wrong type for one board, and an empty file.
    for (const char* content : {"{not json", "[1,2]", "{\"leaderboards\":{\"x\":\"y\"}}", ""}) {
        std::ofstream(file()) << content;
        use(androidSettings());
        board->showLeaderboard();
        EXPECT_EQ(rows("leaderboardView"), std::vector<std::string>{"No scores yet"}) << content;
        testing::internal::CaptureStdout();
        board->addScoreToLeaderboard(50);
        frames(1);
        testing::internal::GetCapturedStdout();
        // The first save replaces the damaged content with a book that reads back.
        EXPECT_EQ(scores("CgkIleaderboard001"), json::array({50})) << content;
        // Ends this round's services before the next round writes the file again.
        board.reset();
    }
}

TEST_F(LocalServicesTest, TheLeaderboardViewListsTheBestScoresAndClosesOnATap) {
    use(androidSettings());
    testing::internal::CaptureStdout();
    // Posted out of order, and one frame settles all three; the rows below come out sorted.
    for (int s : {300, 12000, 4500}) board->addScoreToLeaderboard(s);
    frames(1);
    board->showLeaderboard();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rows("leaderboardView"),
              (std::vector<std::string>{"1.   12,000", "2.   4,500", "3.   300"}));
    // It takes the touches; the tap that ends on it closes it.
    h.app->injectTouch(0, engine::TouchPhase::began, 100, 100);
    EXPECT_TRUE(viewOpen());
    h.app->injectTouch(0, engine::TouchPhase::ended, 100, 100);
    EXPECT_FALSE(viewOpen());
    // Runs the loop once with the view gone.
    frames(1);
}

TEST_F(LocalServicesTest, TheAchievementViewShowsThresholdsAndClosesOnEscape) {
    use(androidSettings());
    testing::internal::CaptureStdout();
    // 700 lies between 500 and 1,000, so two rows read as unlocked and four as locked.
    board->addScoreToLeaderboard(700);
    frames(1);
    board->showAchievements();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(rows("achievementsView"),
              (std::vector<std::string>{"Unlocked:  score 100", "Unlocked:  score 500",
                                        "Locked:  score 1,000", "Locked:  score 5,000",
                                        "Locked:  score 10,000", "Locked:  score 50,000"}));
    // The press is taken but closes nothing; the release does that.
    EXPECT_TRUE(h.app->input().key("Escape", engine::KeyPhase::down));
    EXPECT_TRUE(viewOpen());
    EXPECT_TRUE(h.app->input().key("Escape", engine::KeyPhase::up));
    EXPECT_FALSE(viewOpen());
    EXPECT_FALSE(h.app->input().key("Escape", engine::KeyPhase::up)) << "its key listener is gone";
}

// The view's dimmer follows the window while the view is open; a tap in a bar the window grew
// lands on it and closes the view.
TEST_F(LocalServicesTest, TheViewsDimmerCoversTheWindowAsItIsResized) {
    use(androidSettings());
    board->showAchievements();
    engine::Stage& stage = h.app->stage();
    // Looks the dimmer up afresh after each resize. With no view or no dimmer it returns default
    // bounds.
    auto dimmerBounds = [&] {
        auto* view = dynamic_cast<engine::Group*>(stage.overlay().child(0));
        for (int i = 0; view && i < view->numChildren(); ++i)
            if (view->child(i)->name() == "servicesDimmer") return view->child(i)->contentBounds();
        return engine::Bounds{};
    };
    // Inside this loop h is the window's height and hides the fixture's h, which is why stage is
    // fetched beforehand.
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{540, 960}, std::pair{800, 1600}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        stage.setWindowSize(w, h);
        const engine::Bounds b = dimmerBounds();
        EXPECT_NEAR(b.xMin, stage.screenOriginX(), 0.01);
        EXPECT_NEAR(b.yMin, stage.screenOriginY(), 0.01);
        EXPECT_NEAR(b.xMax, stage.screenOriginX() + stage.visibleWidth(), 0.01);
        EXPECT_NEAR(b.yMax, stage.screenOriginY() + stage.visibleHeight(), 0.01);
    }
    stage.setWindowSize(1920, 1080);
    const float inTheBar = stage.screenOriginX() + 10;  // left of the content area
    // Without a bar at the left the tap would land on the content and prove nothing about the
    // bars.
    ASSERT_LT(inTheBar, 0);
    h.app->injectTouch(0, engine::TouchPhase::began, inTheBar, 500);
    h.app->injectTouch(0, engine::TouchPhase::ended, inTheBar, 500);
    EXPECT_FALSE(viewOpen());
    stage.setWindowSize(540, 960);  // nothing left to lay out
    frames(1);
}

}  // namespace
}  // namespace online
