/*
 * Runs the leaderboard from adding scores to closing the screen, through the local game services.
 * Scores go into the board, showLeaderboard() asks the services to open it, and the factory given
 * in SetUp builds the LeaderboardScreen from the scores, best first. The tests then read the
 * display dump and inject touches and keys. They cover which rows are drawn, where the player's
 * name comes from, and how the screen keeps input from what lies beneath it until it closes.
 */
#include "screens/leaderboard_screen.h"

#include "online/game_services_local.h"
#include "online/leaderboard.h"
#include "screens/screen_fixture.h"
#include "shell/keys.h"

namespace screens {
namespace {

using nlohmann::json;

// The desktop's leaderboard as the game shows it: the local game services with this screen.
class LeaderboardScreenTest : public testing::ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        board = std::make_unique<online::Leaderboard>(
            context->process, "Linux",
            online::makeLocalGameServices(
                *app, context->process,
                [this](const std::vector<int64_t>& bestFirst, std::function<void()> close) {
                    // The services call this with the scores and a close callback. The callback is
                    // moved into the screen, which thereby gets its way to close itself.
                    return std::make_unique<LeaderboardScreen>(*context, *assets, bestFirst,
                                                               std::move(close));
                }));
    }
    void TearDown() override {
        // The board was built on the context and the app, so it goes before the base class tears
        // down the scenes.
        board.reset();
        ScreenFixture::TearDown();
    }
    // Adds the scores in the given order and runs one frame. What is printed meanwhile is captured
    // and thrown away, so it can't mix with what open() returns.
    void scores(std::initializer_list<int64_t> values) {
        ::testing::internal::CaptureStdout();
        for (int64_t v : values) board->addScoreToLeaderboard(v);
        frames(1);
        ::testing::internal::GetCapturedStdout();
    }
    // Opens the board and returns what was printed while doing so.
    std::string open() {
        ::testing::internal::CaptureStdout();
        board->showLeaderboard();
        return ::testing::internal::GetCapturedStdout();
    }
    bool showing() { return !find(dump(), "leaderboardScreen").empty(); }
    // Collects the "text" of the objects with this name in dump order, which for list rows is from
    // top to bottom.
    std::vector<std::string> texts(const json& from, const std::string& name) {
        std::vector<std::string> out;
        for (const json& o : named(from, name)) out.push_back(o["text"]);
        return out;
    }

    std::unique_ptr<online::Leaderboard> board;
};

TEST_F(LeaderboardScreenTest, TheBestScoresAreRowsOfTheListWithOnlyThoseInViewDrawn) {
    // Eleven unsorted scores, one more than the board keeps: 33,000 becomes rank 1, 60 rank 10,
    // and 10 falls out.
    scores({120, 4500, 300, 12000, 75, 980, 2200, 60, 1500, 33000, 10});
    EXPECT_EQ(open(), "show_Leaderboard\n");
    json d = dump();
    // Ten kept, best first; the list is 670 tall, so the seventh row is the last in view.
    EXPECT_EQ(rowNames(d),
              (std::vector<std::string>{"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
    EXPECT_EQ(texts(d, "rank"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(texts(d, "score"), (std::vector<std::string>{"33,000", "12,000", "4,500", "2,200",
                                                           "1,500", "980", "300"}));
    // Without a stored Facebook record the player is called "You".
    EXPECT_EQ(texts(d, "name"), std::vector<std::string>(7, "You"));
    std::vector<std::string> backgrounds;
    for (const json& o : named(d, "backgroundRow")) backgrounds.push_back(o["frame"]);
    // Backgrounds alternate from row to row, starting with 0.
    EXPECT_EQ(backgrounds[0], "row_background_0");
    EXPECT_EQ(backgrounds[1], "row_background_1");
    EXPECT_EQ(backgrounds[2], "row_background_0");
    EXPECT_EQ(named(d, "defaultPicture").size(), 7u);

    // A drag up brings the last rows in and lets the first ones go.
    app->injectTouch(0, engine::TouchPhase::began, 270, 700);
    // The finger travels 400, from 700 to 300, more than the list can scroll: ten rows of 100 less
    // the 670 in view leave 330. At that offset row4, which spans 300 to 400, is the first still
    // in view.
    for (int y = 650; y >= 300; y -= 50) {
        frames(1);
        app->injectTouch(0, engine::TouchPhase::moved, 270, static_cast<float>(y));
    }
    frames(10);
    app->injectTouch(0, engine::TouchPhase::ended, 270, 300);
    d = dump();
    EXPECT_EQ(rowNames(d).back(), "row10");
    EXPECT_EQ(rowNames(d).front(), "row4");
    EXPECT_EQ(texts(d, "score").back(), "60");  // the eleventh best was not kept
}

TEST_F(LeaderboardScreenTest, TheNameComesFromTheFacebookRecord) {
    // Stored before the board is opened; the name in this record then replaces "You".
    ASSERT_TRUE(
        context->storage.saveTable({{"id", "42"}, {"name", "Ada Lovelace"}}, shell::kFacebookFile));
    scores({500});
    open();
    EXPECT_EQ(texts(dump(), "name"), std::vector<std::string>{"Ada Lovelace"});
}

TEST_F(LeaderboardScreenTest, AnEmptyBoardSaysSo) {
    open();
    const json d = dump();
    EXPECT_TRUE(rowNames(d).empty());
    EXPECT_EQ(find(d, "leaderboardEmpty")["text"], "No scores yet");
}

TEST_F(LeaderboardScreenTest, TheBackKeyClosesItBeforeTheExitAlertSeesIt) {
    // Installed before the screen opens, so the handler behind the exit alert is already there and
    // the screen has to take the key ahead of it.
    shell::installKeyHandler(*app);
    scores({100});
    open();
    app->injectKey("back", engine::KeyPhase::down);
    app->injectKey("back", engine::KeyPhase::up);
    EXPECT_FALSE(showing());
    EXPECT_FALSE(app->alerts().isOpen());
    frames(1);
    // With it closed, the key is the game's again.
    app->injectKey("back", engine::KeyPhase::down);
    app->injectKey("back", engine::KeyPhase::up);
    EXPECT_TRUE(app->alerts().isOpen());
}

TEST_F(LeaderboardScreenTest, ItTakesEveryTouchAndItsBackButtonClosesIt) {
    int beneath = 0;
    // A 540 x 960 rectangle centred at (270, 480) lies under the points tapped below and counts
    // each touch event that reaches it.
    auto* under = app->stage().root().add<engine::Rect>(540.f, 960.f);
    under->setPosition(270, 480);
    under->setTouchListener([&](const engine::TouchEvent&) { return ++beneath, true; });
    scores({100, 200});
    open();
    tap(270, 100);  // the title
    tap(270, 400);  // a row
    EXPECT_TRUE(showing());
    EXPECT_EQ(beneath, 0);

    const json back = find(dump(), "leaderboardBack");
    ASSERT_FALSE(back.empty());
    // The centre of the button is worked out from its bounds in the dump, so the test doesn't
    // depend on where the layout puts it.
    const float x = (back["bounds"][0].get<float>() + back["bounds"][2].get<float>()) / 2;
    const float y = (back["bounds"][1].get<float>() + back["bounds"][3].get<float>()) / 2;
    app->injectTouch(0, engine::TouchPhase::began, x, y);
    // Half transparent while held; the screen closes on release, not on press.
    EXPECT_EQ(find(dump(), "leaderboardBack")["alpha"], 0.5);  // pressed
    app->injectTouch(0, engine::TouchPhase::ended, x, y);
    EXPECT_FALSE(showing());
    frames(1);
    // The release that closed the screen must not fall through to the rectangle either.
    EXPECT_EQ(beneath, 0);
    tap(270, 400);
    EXPECT_EQ(beneath, 2);  // began and ended, now that it is gone

    // It opens again, as often as asked.
    open();
    EXPECT_TRUE(showing());
}

}  // namespace
}  // namespace screens
