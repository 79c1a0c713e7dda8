/*
 * Shows high score records as a scrolling list. create() builds the list view, insert() adds a
 * record with its row, and the view calls back by index to have a row drawn or its drawing
 * dropped. rows_ and drawings_ run parallel to the view's rows, so all three must change together.
 * A player's picture may arrive after its row was drawn, and it is shown only if that same drawing
 * still exists.
 */
#include "screens/high_score_list.h"

#include <algorithm>

#include "assets/assets.h"
#include "engine/app.h"
#include "shell/utils.h"

namespace screens {

HighScoreList::HighScoreList(engine::App& app, assets::Assets& assets, PictureDownload download)
    : app_(app), assets_(assets), download_(std::move(download)) {}

void HighScoreList::create(engine::Group& parent, float width, float height, float x, float y) {
    destroy();
    groupView_ = parent.newGroup();
    groupView_->setName("listViewHighScore");
    engine::ListViewOptions options{width, height, x, y};
    // A background centred a third of the way down its row reaches above the row's top.
    options.inset = std::max(0.f, kBackgroundHeight / 2 - kRowHeight / 3) + 4;
    if (const assets::SheetDescriptor* bar = assets_.sheet(kScrollBarSheet))
        options.scrollBar = bar->imageSheet();
    // The second callback lets go of the row's drawing, which also expires the weak pointer held
    // by a download still under way.
    tableView_ = std::make_unique<engine::ListView>(
        app_, *groupView_, options,
        [this](int index, engine::Group& row) { renderRow(index, row); },
        [this](int index) { drawings_[index].reset(); });
}

void HighScoreList::insert(std::optional<HighScoreRecord> data) {
    // A record inserted before create() or after destroy() is dropped.
    if (!tableView_) return;
    // The record and its drawing slot go in before the row, because renderRow() indexes both and
    // must find them if the view draws at once.
    rows_.push_back(std::move(data));
    drawings_.emplace_back();
    tableView_->insertRow(kRowHeight);
}

void HighScoreList::resetRows() {
    // The view's rows go first, while drawings_ still has the slots that the view's callback
    // indexes.
    if (tableView_) tableView_->deleteAllRows();
    rows_.clear();
    drawings_.clear();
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
    // A row without a record keeps its height but stays blank.
    if (!data) return;
    const float middle = kRowHeight / 3;
    const float rowWidth = tableView_->rowWidth();

    // The background first: behind everything else in the row.
    engine::Image* background = nullptr;
    const assets::SheetDescriptor* sheet = assets_.sheet(kSheet);
    const auto frame = sheet ? sheet->getFrameIndex(data->backgroundRow) : std::nullopt;
    const auto pixels = sheet ? sheet->imageSheet() : nullptr;
    // The background is drawn only when the sheet, its pixels and the frame are all there; its
    // width comes from the frame, its height is fixed.
    if (frame && pixels && pixels->hasFrame(*frame)) {
        const float frameWidth = static_cast<float>(pixels->frame(*frame).shownWidth());
        background =
            assets_.imageRect(row, kSheet, data->backgroundRow, frameWidth, kBackgroundHeight);
    }
    // The right-hand limit for centring the score: a background 300 wide in a row of 320 ends at
    // 160 + 150 = 310, and without one the row's own edge serves.
    float backgroundRight = rowWidth;
    if (background) {
        background->setName("backgroundRow");
        background->setPosition(rowWidth / 2, middle);
        backgroundRight = rowWidth / 2 + background->width() / 2;
    }

    auto drawing = std::make_shared<Drawing>();
    drawing->row = &row;
    drawing->groupImage = row.newGroup();
    drawing->groupImage->setName("groupImage");
    const float pictureX = kPictureInset + kPictureSize / 2;
    drawing->groupImage->setPosition(pictureX, middle);
    if (engine::Image* picture = assets_.imageRect(*drawing->groupImage, kSheet, kDefaultPicture,
                                                   kPictureSize, kPictureSize))
        picture->setName("defaultPicture");
    drawings_[index] = drawing;
    if (download_ && !data->image.empty()) {
        // drawings_ is the lasting owner, so a row dropped or drawn again makes the lock fail and
        // a late picture is ignored. As this is used only after a successful lock, an answer that
        // outlives the list does nothing either.
        std::weak_ptr<Drawing> weak = drawing;
        download_(data->image, [this, weak](const std::filesystem::path& file) {
            if (auto shown = weak.lock()) showPicture(*shown, file);
        });
    }

    // The rank in the strip left of the picture; the name at the rank's scale.
    float scale = 1;
    if (assets::BitmapText* rank =
            text(row, "fonts.alegreyaFull", shell::comma_value(static_cast<double>(data->rank)),
                 "rank")) {
        scale = rank->height() > 0 ? kRankHeight / rank->height() : 1;
        // A rank too wide for the strip is made smaller rather than laid over the picture.
        const float room = kPictureInset - 4;
        // The name below uses the uncapped scale, so only the rank shrinks: 40 wide at scale 0.5
        // needs 20, and with room for 16 it gets 16 / 40 = 0.4.
        const float k = std::min(scale, rank->width() > 0 ? room / rank->width() : scale);
        rank->setScale(k, k);
        rank->setPosition(kPictureInset / 2, middle);
    }
    const float textLeft = kPictureInset + kPictureSize + 12;
    const float separatorY = middle + 4;
    if (assets::BitmapText* name = text(row, "fonts.alegreyaFull", data->name, "name")) {
        name->setScale(scale, scale);
        // Anchored at its bottom left, the name grows up and to the right, so its height never
        // pushes it onto the separator.
        name->setAnchor(0, 1);
        name->setPosition(textLeft, separatorY - 2);
    }
    if (engine::Image* separator = assets_.image(row, kSheet, data->separator)) {
        separator->setName("separator");
        separator->setAnchor(0, 0.5f);
        separator->setPosition(textLeft, separatorY);
    }
    if (assets::BitmapText* score =
            text(row, "fonts.amaranthNumber", shell::comma_value(static_cast<double>(data->score)),
                 "score")) {
        const float k = score->height() > 0 ? kScoreHeight / score->height() : 1;
        score->setScale(k, k);
        const float pictureRight = kPictureInset + kPictureSize;
        score->setPosition((pictureRight + backgroundRight) / 2, separatorY + kScoreBelowSeparator);
    }
}

void HighScoreList::showPicture(Drawing& drawing, const std::filesystem::path& file) {
    auto sheet =
        engine::ImageSheet::load(file.string(), "TmpImages/" + file.filename().string(), {});
    if (!sheet) return;  // the default picture stays
    // Read before the group is removed, as the old group must not be used afterwards. The default
    // picture goes with it, which is why the file has to load first.
    const float x = drawing.groupImage->x(), y = drawing.groupImage->y();
    drawing.groupImage->removeSelf();
    drawing.groupImage = drawing.row->newGroup();
    drawing.groupImage->setName("groupImage");
    drawing.groupImage->setPosition(x, y);
    auto* picture = drawing.groupImage->add<engine::Image>(sheet, 1, kPictureSize, kPictureSize);
    picture->setName("picture");
    // Starts invisible so that the transition has something to fade in from.
    picture->setAlpha(0);
    engine::TransitionParams fade;
    fade.alpha = 1;
    fade.timeMs = kPictureFadeMs;
    app_.transitionTo(*picture, fade);
}

}  // namespace screens
