#include "screens/high_score_list.h"

#include <SDL_image.h>

#include "screens/screen_fixture.h"

namespace screens {
namespace {

using nlohmann::json;

// A list of 500 x 300 with its top-left corner at (20, 100), and a picture download that only
// notes what was asked: the test finishes the downloads it wants.
class HighScoreListTest : public testing::ScreenFixture {
  protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        list = std::make_unique<HighScoreList>(*app, *assets,
                                               [this](const std::string& url, auto done) {
                                                   requests.push_back(url);
                                                   pending.push_back(std::move(done));
                                               });
    }
    void make() { list->create(app->stage().root(), 500, 300, 270, 250); }
    static HighScoreRecord record(int64_t rank, int64_t score, std::string image = {}) {
        return {rank, std::move(image), "Ada", score, "separator", "row_background_0"};
    }
    // A small PNG in the temporary folder, as a finished download leaves it.
    std::filesystem::path downloadedPicture() {
        const auto path = dir.path() / "picture.png";
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 20, 90, 200, 255));
        IMG_SavePNG(s, path.c_str());
        SDL_FreeSurface(s);
        return path;
    }

    std::unique_ptr<HighScoreList> list;
    std::vector<std::string> requests;
    std::vector<std::function<void(const std::filesystem::path&)>> pending;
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
    const json b = picture["bounds"];  // 80 x 80, its centre 70 in, a third of the row down
    EXPECT_NEAR(b[2].get<double>() - b[0].get<double>(), 80, 1e-3);
    EXPECT_NEAR(b[3].get<double>() - b[1].get<double>(), 80, 1e-3);
    EXPECT_NEAR((b[0].get<double>() + b[2].get<double>()) / 2, 20 + 70, 1e-3);
    const double rowTop = 100 + row["y"].get<double>();
    EXPECT_NEAR((b[1].get<double>() + b[3].get<double>()) / 2, rowTop + 100.0 / 3, 1e-3);
    // The score, 32 tall; the rank 42 tall at most.
    const json s = find(row, "score")["bounds"];
    EXPECT_NEAR(s[3].get<double>() - s[1].get<double>(), 32, 0.01);
    const json r = find(row, "rank")["bounds"];
    EXPECT_LE(r[3].get<double>() - r[1].get<double>(), 42.01);
    EXPECT_LE(r[2].get<double>(), 20 + 30);  // left of the picture

    EXPECT_TRUE(find(d, "row2")["children"].empty());
    EXPECT_TRUE(requests.empty()) << "no address, no download";
}

TEST_F(HighScoreListTest, EachDrawingAsksForThePictureAndShowsItWhenItArrives) {
    make();
    for (int i = 1; i <= 10; ++i)
        list->insert(record(i, i * 100, "https://pics.test/" + std::to_string(i) + ".jpg"));
    EXPECT_EQ(requests,
              (std::vector<std::string>{"https://pics.test/1.jpg", "https://pics.test/2.jpg",
                                        "https://pics.test/3.jpg"}));
    const auto file = downloadedPicture();
    pending[0](file);
    json row = find(dump(), "row1");
    EXPECT_TRUE(find(row, "defaultPicture").empty());
    EXPECT_EQ(find(row, "picture")["alpha"], 0);  // fades in
    frames(20);
    row = find(dump(), "row1");
    EXPECT_EQ(find(row, "picture")["alpha"], 1);
    EXPECT_EQ(named(row, "groupImage").size(), 1u);

    // Out of view and back: a new drawing, a new download, the default picture meanwhile; the
    // answer meant for the earlier drawing of row 2 is dropped.
    list->tableView()->scrollToOffset(600);
    list->tableView()->scrollToOffset(0);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "https://pics.test/1.jpg"), 2);
    pending[1](file);
    row = find(dump(), "row2");
    EXPECT_FALSE(find(row, "defaultPicture").empty());
    EXPECT_TRUE(find(row, "picture").empty());

    // A download that ends after the list is gone changes nothing.
    list->destroy();
    pending.back()(file);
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
