#include "screens/high_score_list.h"

#include <algorithm>

#include "assets/assets.h"
#include "engine/app.h"
#include "shell/utils.h"

namespace screens {

HighScoreList::HighScoreList(engine::App& app, assets::Assets& assets,
                             online::DownloadHelper* pictures)
    : app_(app), assets_(assets), pictures_(pictures) {}

void HighScoreList::create(engine::Group& parent, float width, float height, float x, float y) {
    destroy();
    groupView_ = parent.newGroup();
    groupView_->setName("listViewHighScore");
    engine::ListViewOptions options{width, height, x, y};
    // A background centred a third of the way down its row reaches above the row's top.
    options.inset = std::max(0.f, kBackgroundHeight / 2 - kRowHeight / 3) + 4;
    if (const assets::SheetDescriptor* bar = assets_.sheet(kScrollBarSheet))
        options.scrollBar = bar->imageSheet();
    tableView_ = std::make_unique<engine::ListView>(
        app_, *groupView_, options,
        [this](int index, engine::Group& row) { renderRow(index, row); },
        [this](int index) { wanted_[index] = {}; });
}

void HighScoreList::insert(std::optional<HighScoreRecord> data) {
    if (!tableView_) return;
    rows_.push_back(std::move(data));
    wanted_.emplace_back();
    tableView_->insertRow(kRowHeight);
}

void HighScoreList::resetRows() {
    if (tableView_) tableView_->deleteAllRows();
    rows_.clear();
    wanted_.clear();
}

void HighScoreList::destroy() {
    resetRows();
    tableView_.reset();
    if (groupView_) groupView_->removeSelf();
    groupView_ = nullptr;
}

assets::BitmapText* HighScoreList::text(engine::Group& row, const char* font,
                                        const std::string& value, const char* name) {
    assets::BitmapText* t = assets_.text(row, font, value);
    if (t) t->setName(name);
    return t;
}

void HighScoreList::renderRow(int index, engine::Group& row) {
    const std::optional<HighScoreRecord>& data = rows_[index];
    if (!data) return;
    const float middle = kRowHeight / 3;
    const float rowWidth = tableView_->rowWidth();

    // The background first: behind everything else in the row.
    engine::Image* background = nullptr;
    const assets::SheetDescriptor* sheet = assets_.sheet(kSheet);
    const auto frame = sheet ? sheet->getFrameIndex(data->backgroundRow) : std::nullopt;
    const auto pixels = sheet ? sheet->imageSheet() : nullptr;
    if (frame && pixels && pixels->hasFrame(*frame)) {
        const float frameWidth = static_cast<float>(pixels->frame(*frame).shownWidth());
        background =
            assets_.imageRect(row, kSheet, data->backgroundRow, frameWidth, kBackgroundHeight);
    }
    float backgroundRight = rowWidth;
    if (background) {
        background->setName("backgroundRow");
        background->setPosition(rowWidth / 2, middle);
        backgroundRight = rowWidth / 2 + background->width() / 2;
    }

    // The rank in a column left of the picture, 42 tall where it fits; a wider one is made
    // smaller, but a rank of up to three digits no smaller than 30, and the column widens for it
    // (the picture and what follows it move right by as much).
    float scale = 1, column = kPictureInset;
    if (assets::BitmapText* rank =
            text(row, "fonts.alegreyaFull", shell::comma_value(static_cast<double>(data->rank)),
                 "rank")) {
        if (rank->height() > 0 && rank->width() > 0) {
            scale = kRankHeight / rank->height();
            const float least =
                data->rank < 1000 ? kRankLeast / rank->height()
                                  : std::min(kRankLeast / rank->height(),
                                             (kWidestRankColumn - 2 * kRankMargin) / rank->width());
            const float fits = (kPictureInset - 2 * kRankMargin) / rank->width();
            const float k = std::clamp(fits, std::min(least, scale), scale);
            rank->setScale(k, k);
            column = std::max(kPictureInset, rank->width() * k + 2 * kRankMargin);
        }
        rank->setPosition(column / 2, middle);
    }

    // The default picture until the player's own arrives in its place.
    engine::Group* groupImage = row.newGroup();
    groupImage->setName("groupImage");
    groupImage->setPosition(column + kPictureSize / 2, middle);
    if (engine::Image* picture =
            assets_.imageRect(*groupImage, kSheet, kDefaultPicture, kPictureSize, kPictureSize))
        picture->setName("defaultPicture");
    if (pictures_ && !data->image.empty())
        wanted_[index] = pictures_->getPhotoProfile(data->image, &row);

    // The name at the rank's scale, cut short with "..." before the row's end and the scroll bar.
    const float pictureRight = column + kPictureSize;
    const float textLeft = pictureRight + 12;
    const float separatorY = middle + 4;
    const std::string note = data->note.empty() ? "" : " - " + data->note;
    if (assets::BitmapText* name = text(row, "fonts.alegreyaFull", data->name + note, "name")) {
        name->setScale(scale, scale);
        name->setAnchor(0, 1);
        name->setPosition(textLeft, separatorY - 2);
        // The row's width already ends where the scroll bar begins.
        const float room = std::min(backgroundRight, rowWidth) - kNameMargin - textLeft;
        fitWithEllipsis(*name, data->name, note, room / scale);
    }
    if (engine::Image* separator = assets_.image(row, kSheet, data->separator)) {
        separator->setName("separator");
        separator->setAnchor(0, 0.5f);
        separator->setPosition(textLeft, separatorY);
    }
    // The score's scale is measured on "0", so that every score shows at one glyph size.
    if (assets::BitmapText* score = text(row, "fonts.amaranthNumber", "0", "score")) {
        const float k = score->height() > 0 ? kScoreHeight / score->height() : 1;
        score->setScale(k, k);
        score->setText(shell::comma_value(static_cast<double>(data->score)));
        score->setPosition((pictureRight + backgroundRight) / 2, separatorY + kScoreBelowSeparator);
    }
}

// Shortens the name a character at a time, "..." and the note after it, until the whole is at
// most `width` wide.
void HighScoreList::fitWithEllipsis(assets::BitmapText& text, std::string name,
                                    const std::string& note, float width) {
    if (text.width() <= width) return;
    while (!name.empty()) {
        // One whole character off the end, however many bytes it takes.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80)
            name.pop_back();
        if (!name.empty()) name.pop_back();
        while (!name.empty() && name.back() == ' ') name.pop_back();
        text.setText(name + "..." + note);
        if (text.width() <= width) return;
    }
}

}  // namespace screens
