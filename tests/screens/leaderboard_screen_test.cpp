/*
 * Runs the desktop leaderboard from end to end: scores go in through online::Leaderboard, the
 * local services keep them, and on opening they are handed best first to a factory that makes a
 * LeaderboardScreen. The tests never hold that screen; they find its parts by name in a JSON dump
 * of the stage and drive it by injected touches and keys. Scores and the Facebook record have to
 * be in place before open(), since the screen is built from what exists then.
 */
#include "screens/leaderboard_screen.h"

#include <ctime>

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
    // The base goes first: it provides the app, context and assets used below.
    void SetUp() override {
        ScreenFixture::SetUp();
        board = std::make_unique<online::Leaderboard>(
            context->process, "Linux",
            online::makeLocalGameServices(*app, context->process,
                                          [this](const std::vector<online::BoardEntry>& bestFirst,
                                                 std::function<void()> close) {
                                              // Runs when the services open the view. The close
                                              // callback is passed on to the screen, which is how
                                              // its button or the back key can end it.
                                              return std::make_unique<LeaderboardScreen>(
                                                  *context, *assets, bestFirst, std::move(close));
                                          }));
    }
    // The board goes before the base takes down the app its services were built on.
    void TearDown() override {
        board.reset();
        ScreenFixture::TearDown();
    }
    void scores(std::initializer_list<int64_t> values) {
        ::testing::internal::CaptureStdout();
        for (int64_t v : values) board->addScoreToLeaderboard(v);
        // The services answer on the event loop, so the notices are printed in this frame, inside
        // the capture.
        frames(1);
        ::testing::internal::GetCapturedStdout();
    }
    // Returns what was printed on opening; most callers only want it kept out of the test log.
    std::string open() {
        ::testing::internal::CaptureStdout();
        board->showLeaderboard();
        return ::testing::internal::GetCapturedStdout();
    }
    bool showing() { return !find(dump(), "leaderboardScreen").empty(); }
    std::vector<std::string> texts(const json& from, const std::string& name) {
        std::vector<std::string> out;
        for (const json& o : named(from, name)) out.push_back(o["text"]);
        return out;
    }

    std::unique_ptr<online::Leaderboard> board;
};

TEST_F(LeaderboardScreenTest, TheBestScoresAreRowsOfTheListWithOnlyThoseInViewDrawn) {
    // Eleven scores for a board that keeps ten: 10, the lowest, falls off.
    scores({120, 4500, 300, 12000, 75, 980, 2200, 60, 1500, 33000, 10});
    EXPECT_EQ(open(), "show_Leaderboard\n");
    json d = dump();
    // Ten kept, best first; the list is 670 tall, so the seventh row is the last in view.
    EXPECT_EQ(rowNames(d),
              (std::vector<std::string>{"row1", "row2", "row3", "row4", "row5", "row6", "row7"}));
    EXPECT_EQ(texts(d, "rank"), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(texts(d, "score"), (std::vector<std::string>{"33,000", "12,000", "4,500", "2,200",
                                                           "1,500", "980", "300"}));
    // Each row says whose score it is and the day it was made.
    const std::time_t now = std::time(nullptr);
    // The day is taken in local time, and to_string gives it without a leading zero, as the rows
    // show it.
    std::tm local{};
    localtime_r(&now, &local);
    char month[16];
    std::strftime(month, sizeof month, "%b", &local);
    const std::string today = "You - " + std::to_string(local.tm_mday) + " " + month;
    // "You" stands in for the name while no Facebook record is stored.
    EXPECT_EQ(texts(d, "name"), std::vector<std::string>(7, today));
    std::vector<std::string> backgrounds;
    for (const json& o : named(d, "backgroundRow")) backgrounds.push_back(o["frame"]);
    EXPECT_EQ(backgrounds[0], "row_background_0");
    EXPECT_EQ(backgrounds[1], "row_background_1");
    EXPECT_EQ(backgrounds[2], "row_background_0");
    EXPECT_EQ(named(d, "defaultPicture").size(), 7u);

    // A drag up brings the last rows in and lets the first ones go.
    app->injectTouch(0, engine::TouchPhase::began, 270, 700);
    // The finger travels 400 up in steps of 50, a frame before each. Ten rows of 100 exceed the
    // 670 tall list by 330, so the list comes to rest at its end with row4 partly in view at the
    // top.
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
    ASSERT_TRUE(
        context->storage.saveTable({{"id", "42"}, {"name", "Ada Lovelace"}}, shell::kFacebookFile));
    scores({500});
    open();
    const std::vector<std::string> names = texts(dump(), "name");
    ASSERT_EQ(names.size(), 1u);
    // Only the start is compared, because a row may cut the name to make room for the day.
    EXPECT_EQ(names[0].rfind("Ada", 0), 0u) << names[0];
    const online::BoardEntry today{500, static_cast<int64_t>(std::time(nullptr))};
    // Uses the screen's own dayOf, so this checks where the day stands; its format is checked
    // separately below.
    const std::string day = " - " + LeaderboardScreen::dayOf(today);
    EXPECT_EQ(names[0].substr(names[0].size() - day.size()), day) << names[0];
}

// A name too long for the row is cut, but its day stays whole after it.
TEST_F(LeaderboardScreenTest, ALongNameIsCutAndTheDayStays) {
    ASSERT_TRUE(context->storage.saveTable(
        {{"id", "42"}, {"name", "Bartholomew Maximilian Featherstonehaugh"}},
        shell::kFacebookFile));
    scores({500});
    open();
    const std::vector<std::string> names = texts(dump(), "name");
    ASSERT_EQ(names.size(), 1u);
    const online::BoardEntry today{500, static_cast<int64_t>(std::time(nullptr))};
    // The dots come directly before the day, so the cut falls in the name and not in the date.
    const std::string tail = "... - " + LeaderboardScreen::dayOf(today);
    // Something of the name must be left before the tail, and the substr below needs a length that
    // does not go under zero.
    ASSERT_GT(names[0].size(), tail.size());
    EXPECT_EQ(names[0].substr(names[0].size() - tail.size()), tail) << names[0];
    EXPECT_EQ(names[0].rfind("Barth", 0), 0u) << names[0];
}

// Scores kept before the board kept dates show the name alone; the dates read as the day.
TEST_F(LeaderboardScreenTest, ARowWithoutADayShowsTheNameAlone) {
    EXPECT_EQ(LeaderboardScreen::dayOf({929, std::nullopt}), "");
    std::tm day{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2 January 2027.
    day.tm_year = 2027 - 1900;
    day.tm_mon = 0;
    day.tm_mday = 2;
    // Noon keeps the day well away from midnight, and -1 leaves it to mktime to work out daylight
    // saving.
    day.tm_hour = 12;
    day.tm_isdst = -1;
    EXPECT_EQ(LeaderboardScreen::dayOf({914, static_cast<int64_t>(std::mktime(&day))}), "2 Jan");
}

TEST_F(LeaderboardScreenTest, AnEmptyBoardSaysSo) {
    // Opened without any score posted first.
    open();
    const json d = dump();
    EXPECT_TRUE(rowNames(d).empty());
    EXPECT_EQ(find(d, "leaderboardEmpty")["text"], "No scores yet");
}

TEST_F(LeaderboardScreenTest, TheBackKeyClosesItBeforeTheExitAlertSeesIt) {
    // The game's own key handler is installed before the screen opens, yet the screen must get the
    // key first.
    shell::installKeyHandler(*app);
    scores({100});
    open();
    app->injectKey("back", engine::KeyPhase::down);
    app->injectKey("back", engine::KeyPhase::up);
    EXPECT_FALSE(showing());
    // The key that closed the screen went no further, or the exit alert would be open.
    EXPECT_FALSE(app->alerts().isOpen());
    frames(1);
    // With it closed, the key is the game's again.
    app->injectKey("back", engine::KeyPhase::down);
    app->injectKey("back", engine::KeyPhase::up);
    EXPECT_TRUE(app->alerts().isOpen());
}

TEST_F(LeaderboardScreenTest, ItTakesEveryTouchAndItsBackButtonClosesIt) {
    int beneath = 0;
    // Centred at (270, 480), it lies under all of the 540 x 960 content area.
    auto* under = app->stage().root().add<engine::Rect>(540.f, 960.f);
    under->setPosition(270, 480);
    // Counts each event that gets through and takes it by returning true.
    under->setTouchListener([&](const engine::TouchEvent&) { return ++beneath, true; });
    scores({100, 200});
    open();
    tap(270, 100);  // the title
    tap(270, 400);  // a row
    EXPECT_TRUE(showing());
    EXPECT_EQ(beneath, 0);

    const json back = find(dump(), "leaderboardBack");
    ASSERT_FALSE(back.empty());
    // Bounds are listed as left, top, right, bottom, so this is the button's centre.
    const float x = (back["bounds"][0].get<float>() + back["bounds"][2].get<float>()) / 2;
    const float y = (back["bounds"][1].get<float>() + back["bounds"][3].get<float>()) / 2;
    app->injectTouch(0, engine::TouchPhase::began, x, y);
    EXPECT_EQ(find(dump(), "leaderboardBack")["alpha"], 0.5);  // pressed
    app->injectTouch(0, engine::TouchPhase::ended, x, y);
    EXPECT_FALSE(showing());
    frames(1);
    // The release that closed the screen did not fall through to the rectangle either.
    EXPECT_EQ(beneath, 0);
    tap(270, 400);
    EXPECT_EQ(beneath, 2);  // began and ended, now that it is gone

    // It opens again, as often as asked.
    open();
    EXPECT_TRUE(showing());
}

}  // namespace
}  // namespace screens
