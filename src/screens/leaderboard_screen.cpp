/*
 * Builds a full-screen view of scores in the stage's overlay and takes it down again. The
 * constructor turns the scores it is given into rows for the list once; nothing refreshes them
 * later. The back button and the dismiss keys both end in onBack, which runs the close call given
 * at construction. That call destroys the screen, and the destructor then takes out the key
 * listener, the list and the view.
 */
#include "screens/leaderboard_screen.h"

#include <ctime>

#include "assets/assets.h"
#include "engine/app.h"
#include "online/overlay_style.h"
#include "shell/context.h"

namespace screens {

namespace {

constexpr float kPressedAlpha = 0.5f;
constexpr float kTitleHeight = 64;

}  // namespace

LeaderboardScreen::LeaderboardScreen(shell::Context& context, assets::Assets& assets,
                                     const std::vector<online::BoardEntry>& bestFirst,
                                     std::function<void()> close)
    : context_(context),
      assets_(assets),
      close_(std::move(close)),
      list_(context.app, assets),
      backSound_(context.app.loadSound("sounds/btnBackClicked00.wav")) {
    build(bestFirst);
    keys_ = online::style::addDismissKeys(context_.app, [this] { onBack(); });
}

// The key listener holds this object's pointer, so it must not outlive it. The list's group is a
// child of view_, so the list goes first; its own destructor later finds nothing left to remove.
LeaderboardScreen::~LeaderboardScreen() {
    context_.app.input().removeListener(keys_);
    list_.destroy();
    view_->removeSelf();
}

std::string LeaderboardScreen::playerName() const {
    const shell::Record record =
        shell::facebookSettingsFor(context_.storage.loadTable(shell::kFacebookFile));
    auto name = record.find("name");
    // The type is tested before get_ref, which throws on a value that is not a string.
    if (name != record.end() && name->is_string() && !name->get_ref<const std::string&>().empty())
        return name->get<std::string>();
    return kPlayerWithoutName;
}

std::string LeaderboardScreen::dayOf(const online::BoardEntry& entry) {
    if (!entry.madeAt) return {};
    const std::time_t at = static_cast<std::time_t>(*entry.madeAt);
    std::tm local{};
    char month[16] = "";
    // %b gives the abbreviated month name. A time that cannot be converted gives "", and the row
    // then shows the name alone.
    if (!localtime_r(&at, &local) || std::strftime(month, sizeof month, "%b", &local) == 0)
        return {};
    return std::to_string(local.tm_mday) + " " + month;
}

void LeaderboardScreen::build(const std::vector<online::BoardEntry>& bestFirst) {
    engine::Stage& stage = context_.app.stage();
    const float cx = stage.contentWidth() / 2, cy = stage.contentHeight() / 2;
    view_ = stage.overlay().newGroup();
    view_->setName("leaderboardScreen");

    // The menu's meadow over the whole screen; it takes every touch meant for what lies beneath.
    engine::DisplayObject* cover =
        assets_.imageRect(*view_, "menuImage", "background_halaman_utama", stage.visibleWidth(),
                          stage.visibleHeight());
    // Without the picture a plain rectangle stands in, so touches are still held back.
    if (!cover) cover = view_->add<engine::Rect>(stage.visibleWidth(), stage.visibleHeight());
    cover->setName("leaderboardCover");
    cover->setPosition(cx, cy);
    cover->setHitTestable(true);
    cover->setTouchListener([](const engine::TouchEvent&) { return true; });

    if (assets::BitmapText* title = assets_.text(*view_, "fonts.alegreyaFull", "High Score")) {
        title->setName("leaderboardTitle");
        const float k = title->height() > 0 ? kTitleHeight / title->height() : 1;
        title->setScale(k, k);
        title->setPosition(cx, (kListTop + stage.screenOriginY()) / 2 + 20);
    }

    const float listHeight = kListBottom - kListTop;
    // The list is placed by its centre: from 150 to 820 it is 670 tall, centred at 485.
    list_.create(*view_, stage.contentWidth(), listHeight, cx, kListTop + listHeight / 2);
    const std::string name = playerName();
    for (size_t i = 0; i < bestFirst.size(); ++i) {
        HighScoreRecord row;
        // The rank is the place in the list, from 1, so equal scores get different ranks.
        row.rank = static_cast<int64_t>(i) + 1;
        row.name = name;
        row.note = dayOf(bestFirst[i]);
        row.score = bestFirst[i].score;
        row.separator = "separator";
        row.backgroundRow = i % 2 == 0 ? "row_background_0" : "row_background_1";
        list_.insert(std::move(row));
    }
    if (bestFirst.empty()) {
        if (assets::BitmapText* none =
                assets_.text(*view_, "fonts.alegreyaFull", "No scores yet")) {
            none->setName("leaderboardEmpty");
            const float k = none->height() > 0 ? 42 / none->height() : 1;
            none->setScale(k, k);
            none->setPosition(cx, kListTop + 120);
        }
    }

    engine::Image* back = assets_.image(*view_, "sceneSettingsImage", "button_back");
    if (!back) return;  // the back key still closes it
    back->setName("leaderboardBack");
    back->setPosition(cx, (kListBottom + stage.contentHeight()) / 2);
    back->setTouchListener([this, back](const engine::TouchEvent& e) {
        if (e.phase == engine::TouchPhase::began) {
            back->setAlpha(kPressedAlpha);
            // The button keeps this touch until it ends or is cancelled, so a finger lifted
            // elsewhere is still seen here and does not close the screen.
            context_.app.input().setFocus(back, e.id);
            return true;
        }
        back->setAlpha(1);
        if (e.phase == engine::TouchPhase::ended) {
            // The focus is let go first, because onBack destroys the button.
            context_.app.input().setFocus(nullptr, e.id);
            if (back->contentBounds().contains({e.x, e.y})) onBack();  // gone after this
        } else if (e.phase == engine::TouchPhase::cancelled) {
            context_.app.input().setFocus(nullptr, e.id);
        }
        return true;
    });
}

void LeaderboardScreen::onBack() {
    // The sound comes before the close call, since backSound_ and context_ are members and nothing
    // of this object may be used afterwards.
    if (context_.preferences.sound() && backSound_) context_.app.playSound(backSound_);
    // Closing destroys this screen: the call runs from the stack, not from a member.
    auto close = std::move(close_);
    if (close) close();
}

}  // namespace screens
