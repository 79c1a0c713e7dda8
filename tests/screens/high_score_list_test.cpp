#include "screens/high_score_list.h"

#include <SDL_image.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/files.h"
#include "screens/screen_fixture.h"

namespace screens {
namespace {

using nlohmann::json;

// A list of 500 x 300 with its top-left corner at (20, 100), whose pictures come from a small
// picture server on this machine through the game's picture download.
class HighScoreListTest : public testing::ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 20, 90, 200, 255));
        const auto file = dir.path() / "picture.png";
        IMG_SavePNG(s, file.c_str());
        SDL_FreeSurface(s);
        png = engine::Files::read(file).value_or("");
        server.set_keep_alive_max_count(1);
        server.Get(R"(/(\d+)\.png)", [this](const httplib::Request&, httplib::Response& r) {
            ++hits;
            r.set_content(png, "image/png");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pictures = std::make_unique<online::DownloadHelper>(*app);
        list = std::make_unique<HighScoreList>(*app, *assets, pictures.get());
    }
    void TearDown() override {
        list.reset();
        pictures.reset();
        server.stop();
        thread.join();
        ScreenFixture::TearDown();
    }
    void make() { list->create(app->stage().root(), 500, 300, 270, 250); }
    std::string url(int n) const {
        return "http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(n) + ".png";
    }
    static HighScoreRecord record(int64_t rank, int64_t score, std::string image = {}) {
        return {rank, std::move(image), "Ada", score, "separator", "row_background_0"};
    }
    // Frames until every download has ended.
    bool settle() {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (app->http().inFlight() > 0) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            app->runFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::string png;
    std::atomic<int> hits{0};
    std::unique_ptr<online::DownloadHelper> pictures;
    std::unique_ptr<HighScoreList> list;
};

TEST_F(HighScoreListTest, InsertBeforeCreateAddsNothing) {
    list->insert(record(1, 10));
    make();
    EXPECT_EQ(list->tableView()->rowCount(), 0);
    list->insert(record(1, 10));
    EXPECT_EQ(list->tableView()->rowCount(), 1);
}

TEST_F(HighScoreListTest, ARowShowsRankPictureNameAndScoreOverItsBackground) {
    make();
    list->insert(record(1234, 56789));
    list->insert(std::nullopt);  // draws nothing
    const json d = dump();
    const json row = find(d, "row1");
    ASSERT_FALSE(row.empty());
    const json& parts = row["children"];
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0]["name"], "backgroundRow");
    EXPECT_EQ(parts[0]["frame"], "row_background_0");
    EXPECT_EQ(find(row, "rank")["text"], "1,234");
    EXPECT_EQ(find(row, "rank")["font"], "fonts.alegreyaFull");
    EXPECT_EQ(find(row, "name")["text"], "Ada");
    EXPECT_EQ(find(row, "score")["text"], "56,789");
    EXPECT_EQ(find(row, "score")["font"], "fonts.amaranthNumber");
    EXPECT_EQ(find(row, "separator")["frame"], "separator");

    const json picture = find(row, "defaultPicture");
    EXPECT_EQ(picture["frame"], "icon_default_user");
    const json b = picture["bounds"];  // 80 x 80, a third of the row down
    EXPECT_NEAR(b[2].get<double>() - b[0].get<double>(), 80, 1e-3);
    EXPECT_NEAR(b[3].get<double>() - b[1].get<double>(), 80, 1e-3);
    const double rowTop = 100 + row["y"].get<double>();
    EXPECT_NEAR((b[1].get<double>() + b[3].get<double>()) / 2, rowTop + 100.0 / 3, 1e-3);
    EXPECT_TRUE(find(d, "row2")["children"].empty());
    frames(1);
    EXPECT_EQ(app->http().inFlight(), 0) << "no address, no download";
}

double heightOf(const json& object) {
    const json& b = object["bounds"];
    return b[3].get<double>() - b[1].get<double>();
}

// The rank stands 42 tall where its column holds it; a wider one shrinks, to no less than 30 for
// up to three digits, and the column widens for it: the picture moves right by as much, and the
// rank never reaches the list's left edge or the picture.
TEST_F(HighScoreListTest, RanksFitTheirColumnWhichWidensForThem) {
    struct Case {
        int64_t rank;
        double least, most;  // the rank's height
        bool widened;
    };
    const Case cases[] = {{1, 30, 42.01, false},   {9, 30, 42.01, false},
                          {10, 30, 42.01, true},   {99, 30, 42.01, true},
                          {100, 30, 42.01, true},  {999, 30, 42.01, true},
                          {1234, 10, 42.01, true}, {9'999'999, 5, 42.01, true}};
    make();
    for (const Case& c : cases) list->insert(record(c.rank, 5));
    const json d = dump();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.rank);
        const json row = find(d, "row" + std::to_string(i + 1));
        if (row.empty()) break;  // out of view
        const json rank = find(row, "rank"), picture = find(row, "defaultPicture");
        EXPECT_GE(heightOf(rank), c.least);
        EXPECT_LE(heightOf(rank), c.most);
        const double left = 20;  // the list's left edge
        EXPECT_GT(rank["bounds"][0].get<double>(), left);
        EXPECT_LT(rank["bounds"][2].get<double>(), picture["bounds"][0].get<double>());
        const double pictureLeft = picture["bounds"][0].get<double>() - left;
        if (c.widened)
            EXPECT_GT(pictureLeft, 30.5);
        else
            EXPECT_NEAR(pictureLeft, 30, 1e-3) << "30 in from the row's left edge";
        EXPECT_GT(find(row, "name")["bounds"][0].get<double>(), picture["bounds"][2].get<double>());
    }
}

// Every score takes the scale measured on "0": a comma changes nothing of the digits' size.
// A name too long for the row is cut with "..." before the row's end and the scroll bar.
TEST_F(HighScoreListTest, ScoresShareOneScaleAndLongNamesEndInAnEllipsis) {
    make();
    list->insert(record(1, 789));
    HighScoreRecord longName = record(2, 1'234'567);
    longName.name = "Bartholomew Maximilian Featherstonehaugh-Cholmondeley the Third";
    list->insert(longName);
    const json d = dump();
    const json plain = find(find(d, "row1"), "score"), comma = find(find(d, "row2"), "score");
    EXPECT_NEAR(heightOf(plain), 32, 0.01);
    EXPECT_GT(heightOf(comma), heightOf(plain)) << "the comma reaches below the digits";
    // The same factor as "0": the text's own height over that of "0", times 32.
    auto* zero = assets->text(app->stage().root(), "fonts.amaranthNumber", "0");
    auto* long_ = assets->text(app->stage().root(), "fonts.amaranthNumber", "1,234,567");
    ASSERT_TRUE(zero && long_);
    EXPECT_NEAR(heightOf(comma), 32 * long_->height() / zero->height(), 0.01);

    EXPECT_EQ(find(find(d, "row1"), "name")["text"], "Ada");
    const json name = find(find(d, "row2"), "name");
    const std::string shown = name["text"];
    ASSERT_GT(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(longName.name.rfind(shown.substr(0, shown.size() - 3), 0), 0u) << shown;
    EXPECT_LE(name["bounds"][2].get<double>(), 20 + list->tableView()->rowWidth());
    EXPECT_LT(list->tableView()->rowWidth(), 500) << "the scroll bar has its room";
}

TEST_F(HighScoreListTest, EachDrawingAsksForThePictureAndShowsItWhenItArrives) {
    make();
    for (int i = 1; i <= 10; ++i) list->insert(record(i, i * 100, url(i)));
    EXPECT_FALSE(find(find(dump(), "row1"), "defaultPicture").empty()) << "meanwhile";
    // Frame by frame until row 1's picture has come (the other rows' may come frames later on a
    // busy machine, so the fade is looked at in the frame it begins).
    json row;
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < giveUp;) {
        app->runFrame();
        row = find(dump(), "row1");
        if (find(row, "defaultPicture").empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(find(row, "defaultPicture").empty()) << "row 1's picture never came";
    ASSERT_EQ(named(row, "groupImage").size(), 1u);
    ASSERT_FALSE(named(row, "groupImage")[0]["children"].empty());
    const json picture = named(row, "groupImage")[0]["children"][0];
    EXPECT_LT(picture["alpha"].get<double>(), 1);  // fades in
    const json b = picture["bounds"];              // at the default picture's place and size
    EXPECT_NEAR(b[2].get<double>() - b[0].get<double>(), 80, 1e-3);
    EXPECT_NEAR((b[0].get<double>() + b[2].get<double>()) / 2, 20 + 70, 1e-3);
    ASSERT_TRUE(settle());
    EXPECT_EQ(hits, 3) << "the rows in view only";
    frames(30);
    EXPECT_EQ(named(find(dump(), "row1"), "groupImage")[0]["children"][0]["alpha"], 1);

    // Out of view and back: a new drawing, a new download, the default picture meanwhile.
    list->tableView()->scrollToOffset(600);
    ASSERT_TRUE(settle());
    const int before = hits;
    list->tableView()->scrollToOffset(0);
    EXPECT_FALSE(find(find(dump(), "row1"), "defaultPicture").empty());
    ASSERT_TRUE(settle());
    EXPECT_EQ(hits, before + 3);
    EXPECT_TRUE(find(find(dump(), "row1"), "defaultPicture").empty());

    // Gone again before its picture came (its group freed meanwhile): the picture lands on no
    // row, and the rows drawn instead get theirs.
    list->tableView()->scrollToOffset(600);
    list->tableView()->scrollToOffset(0);
    list->tableView()->scrollToOffset(600);
    ASSERT_TRUE(settle());
    frames(1);
    EXPECT_TRUE(find(find(dump(), "row7"), "defaultPicture").empty());

    // A download that ends after the list is gone changes nothing.
    list->tableView()->scrollToOffset(0);
    list->destroy();
    ASSERT_TRUE(settle());
    frames(1);
}

TEST_F(HighScoreListTest, ResetAndDestroyRemoveTheRowsAndTheList) {
    make();
    for (int i = 1; i <= 5; ++i) list->insert(record(i, i));
    list->resetRows();
    EXPECT_TRUE(rowNames(dump()).empty());
    EXPECT_EQ(list->tableView()->rowCount(), 0);
    list->insert(record(1, 1));
    EXPECT_EQ(rowNames(dump()), std::vector<std::string>{"row1"});
    list->destroy();
    EXPECT_TRUE(find(dump(), "listViewHighScore").empty());
    EXPECT_EQ(list->tableView(), nullptr);
    list->insert(record(1, 1));  // nothing after destroy
    frames(1);
}

}  // namespace
}  // namespace screens
