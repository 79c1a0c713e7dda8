// The high-score list (listViewHighScore): a scrolling list of players' results, one row of rank,
// picture, name and score each. Its owner makes it with a size and a place, fills it row by row
// and can empty and remove it. Rows are drawn only while they are in view; each drawing shows the
// default picture and asks for the player's picture anew (getPhotoProfile), which replaces it when
// it arrives.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/list_view.h"
#include "online/download_helper.h"

namespace engine {
class App;
}
namespace assets {
class Assets;
class BitmapText;
}  // namespace assets

namespace screens {

// A row's data record, handed in by the list's owner.
struct HighScoreRecord {
    int64_t rank = 0;
    std::string image;  // the address of the player's picture; "" keeps the default picture
    std::string name;
    int64_t score = 0;
    std::string separator;      // frame of the high-score sheet drawn under the name
    std::string backgroundRow;  // frame of the high-score sheet behind the row
    std::string note;           // shown after the name (" - 2 Jan"), kept whole when it is cut
};

class HighScoreList {
  public:
    static constexpr float kRowHeight = 100;
    static constexpr float kPictureSize = 80;
    static constexpr float kPictureInset = 30;  // from the row's left edge to the picture's
    static constexpr float kRankHeight = 42;
    // A rank too wide for its column shrinks, to no less than this for up to three digits; the
    // column widens instead, up to its widest, and keeps a margin on each side of the rank.
    static constexpr float kRankLeast = 30, kRankMargin = 2, kWidestRankColumn = 100;
    static constexpr float kNameMargin = 8;  // between a name and the row's end
    static constexpr float kScoreHeight = 32;
    static constexpr float kScoreBelowSeparator = 20;
    // The row backgrounds are shown this tall, so that a gap parts them.
    static constexpr float kBackgroundHeight = 92;
    static constexpr const char* kSheet = "sceneHighScoreImage";
    static constexpr const char* kScrollBarSheet = "highscore_scrollbar_front";
    static constexpr const char* kDefaultPicture = "icon_default_user";

    // Without `pictures` every row keeps the default picture.
    HighScoreList(engine::App& app, assets::Assets& assets,
                  online::DownloadHelper* pictures = nullptr);
    ~HighScoreList() { destroy(); }
    HighScoreList(const HighScoreList&) = delete;
    HighScoreList& operator=(const HighScoreList&) = delete;

    // Makes the list in `parent`, centred on (x, y). A second create replaces the first list.
    void create(engine::Group& parent, float width, float height, float x, float y);
    // Appends a row; a row without a record draws nothing. Nothing before create.
    void insert(std::optional<HighScoreRecord> data);
    void resetRows();
    // Deletes every row, removes the list and its group, and forgets everything.
    void destroy();

    engine::ListView* tableView() { return tableView_.get(); }
    engine::Group* groupView() { return groupView_; }

  private:
    void renderRow(int index, engine::Group& row);
    static void fitWithEllipsis(assets::BitmapText& text, std::string name, const std::string& note,
                                float width);
    assets::BitmapText* text(engine::Group& row, const char* font, const std::string& value,
                             const char* name);

    engine::App& app_;
    assets::Assets& assets_;
    online::DownloadHelper* pictures_;
    engine::Group* groupView_ = nullptr;
    std::unique_ptr<engine::ListView> tableView_;
    std::vector<std::optional<HighScoreRecord>> rows_;
    // By row: the picture a drawn row waits for. Dropped with the drawing, so that a row drawn
    // anew is not given the picture of an earlier drawing.
    std::vector<online::DownloadHelper::RowPicture> wanted_;
};

}  // namespace screens
