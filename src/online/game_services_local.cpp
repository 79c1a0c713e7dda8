/*
 * Keeps best scores and unlocked achievements in one JSON file on the device and shows them in an
 * overlay that closes on a tap or a dismiss key. Nothing is cached: submitting, unlocking and
 * showing each load a fresh Book from the file, and the first two change it and save it whole.
 * Results go back through a one-shot timer, so a caller's callback runs after its call has
 * returned. The leaderboard goes to a supplied board screen when there is one, otherwise to the
 * same panel as the achievements.
 */
#include "online/game_services_local.h"

#include <algorithm>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/json.h"
#include "engine/log.h"
#include "online/overlay_style.h"
#include "shell/context.h"
#include "shell/utils.h"

namespace online {

namespace {

constexpr const char* kFileName = "gameservices.json";
// The limit holds for each leaderboard and is applied when a score is added, not on loading, so a
// longer list in the file stays whole until its next score.
constexpr size_t kScoresKept = 10;

constexpr engine::Color kDim{0, 0, 0, 0.6f};
constexpr engine::Color kFaint{0.5f, 0.42f, 0.33f, 1};
constexpr engine::Color kUnlocked{0.2f, 0.5f, 0.15f, 1};

// What the local services remember: the best scores of each leaderboard, best first, each with
// the time it was made ({"score", "at"}; a bare number is a score kept before dates were), and
// the achievements unlocked.
struct Book {
    nlohmann::json leaderboards = nlohmann::json::object();
    std::vector<std::string> achievements;

    // A missing file, broken JSON or a root that is not an object gives an empty Book, and a
    // malformed entry is dropped without losing its neighbours. Callers therefore need no error
    // path.
    static Book load(const std::filesystem::path& path) {
        Book book;
        auto text = engine::Files::read(path);
        if (!text) return book;
        engine::JsonError error{};
        auto parsed = engine::parseJson(*text, &error);
        // Only excessive nesting is logged; the other parse failures end in an empty Book without
        // a word.
        if (!parsed && error == engine::JsonError::tooDeep)
            engine::log(engine::LogLevel::warning, path.string(), " ", engine::describe(error),
                        "; not read");
        if (!parsed || !parsed->is_object()) return book;
        const nlohmann::json& json = *parsed;
        auto boards = json.find("leaderboards");
        if (boards != json.end() && boards->is_object()) {
            for (auto& [id, scores] : boards->items()) {
                if (!scores.is_array()) continue;
                nlohmann::json kept = nlohmann::json::array();
                for (auto& s : scores) {
                    if (s.is_number_integer()) {
                        // Bare numbers become objects here, which lets scores() read "score" from
                        // every entry without checking its type.
                        kept.push_back({{"score", s.get<int64_t>()}});
                    } else if (s.is_object() && s.contains("score") &&
                               s["score"].is_number_integer()) {
                        nlohmann::json entry{{"score", s["score"].get<int64_t>()}};
                        // A date of the wrong type costs only the date; the score is still kept.
                        if (s.contains("at") && s["at"].is_number_integer())
                            entry["at"] = s["at"].get<int64_t>();
                        kept.push_back(std::move(entry));
                    }
                }
                book.leaderboards[id] = kept;
            }
        }
        auto unlocked = json.find("achievements");
        if (unlocked != json.end() && unlocked->is_array())
            for (auto& a : *unlocked)
                if (a.is_string()) book.achievements.push_back(a.get<std::string>());
        return book;
    }

    // False when the folder cannot be made or the write fails. The replace handler matters because
    // dump() would otherwise throw on an id that is not valid UTF-8.
    bool save(const std::filesystem::path& path) const {
        nlohmann::json json{{"leaderboards", leaderboards}, {"achievements", achievements}};
        return engine::Files::ensureDir(path.parent_path()) &&
               engine::Files::writeAtomic(
                   path, json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }

    // Entries come back in stored order without sorting. An unknown id gives an empty list.
    std::vector<BoardEntry> scores(std::string_view id) const {
        std::vector<BoardEntry> out;
        auto it = leaderboards.find(id);
        if (it == leaderboards.end()) return out;
        for (auto& s : *it) {
            BoardEntry entry{s["score"].get<int64_t>(), std::nullopt};
            if (s.contains("at")) entry.madeAt = s["at"].get<int64_t>();
            out.push_back(entry);
        }
        return out;
    }

    // With 100, 90 and so on down to 10 stored, a new 55 lands sixth and the 10 falls off. A new
    // 10 would sort behind the old one, come eleventh and be dropped itself.
    void addScore(std::string_view id, int64_t score, int64_t madeAt) {
        std::vector<BoardEntry> s = scores(id);
        s.push_back({score, madeAt});
        // Best first; of equal scores the earlier stays ahead.
        std::stable_sort(s.begin(), s.end(), [](const BoardEntry& a, const BoardEntry& b) {
            return a.score > b.score;
        });
        if (s.size() > kScoresKept) s.resize(kScoresKept);
        nlohmann::json kept = nlohmann::json::array();
        for (const BoardEntry& e : s) {
            nlohmann::json entry{{"score", e.score}};
            // Scores from before dates were kept stay undated when the list is rewritten.
            if (e.madeAt) entry["at"] = *e.madeAt;
            kept.push_back(std::move(entry));
        }
        leaderboards[std::string(id)] = std::move(kept);
    }

    bool unlocked(std::string_view id) const {
        return std::find(achievements.begin(), achievements.end(), id) != achievements.end();
    }
};

// Holds the app and the settings by reference, so both must outlive it. At most one of view_ and
// screen_ is set, because each way of opening one calls closeView() first.
class LocalGameServices final : public GameServices {
  public:
    LocalGameServices(engine::App& app, const shell::ProcessSettings& settings,
                      BoardScreenFactory boardScreen)
        : app_(app),
          settings_(settings),
          path_(app.files().documentPath(kFileName)),
          boardScreen_(std::move(boardScreen)) {}
    // The key, touch and layout callbacks capture this, so an open view has to be taken down
    // before the object goes.
    ~LocalGameServices() override { closeView(); }

    void init(Service, Done done) override { answer(std::move(done), true); }
    void login(bool, Done done) override { answer(std::move(done), true); }

    void submitScore(std::string_view leaderboardId, int64_t score, Done done) override {
        // A platform without a leaderboard id (every one but Android) still has this device's
        // own board, kept under the empty id.
        Book book = Book::load(path_);
        book.addScore(leaderboardId, score, static_cast<int64_t>(std::time(nullptr)));
        // The answer tells whether the file was written, not whether the score made the list: an
        // eleventh-best score still reports true.
        answer(std::move(done), book.save(path_));
    }

    // An empty id answers false without touching the file. An id already unlocked is not added
    // twice, but the file is saved again and that result is the answer.
    void unlockAchievement(std::string_view achievementId, Done done) override {
        bool ok = false;
        if (!achievementId.empty()) {
            Book book = Book::load(path_);
            if (!book.unlocked(achievementId)) book.achievements.emplace_back(achievementId);
            ok = book.save(path_);
        }
        answer(std::move(done), ok);
    }

    void showLeaderboard(std::string_view leaderboardId) override {
        const std::vector<BoardEntry> scores = Book::load(path_).scores(leaderboardId);
        if (boardScreen_) {
            closeView();
            screen_ = boardScreen_(scores, [this] { closeView(); });
            return;
        }
        std::vector<Row> rows;
        for (size_t i = 0; i < scores.size(); ++i)
            rows.push_back({std::to_string(i + 1) + ".   " +
                                shell::comma_value(static_cast<double>(scores[i].score)),
                            style::kInk});
        if (scores.empty()) rows.push_back({"No scores yet", kFaint});
        openView("leaderboardView", "Best scores", rows);
    }

    void showAchievements() override {
        const Book book = Book::load(path_);
        std::vector<Row> rows;
        // The ids and their scores are parallel lists, so the shorter one sets the row count: five
        // ids with four scores show four rows.
        const size_t n = std::min(settings_.achievements.size(), settings_.scoreToAchieve.size());
        for (size_t i = 0; i < n; ++i) {
            const bool done = book.unlocked(settings_.achievements[i]);
            rows.push_back({std::string(done ? "Unlocked" : "Locked") + ":  score " +
                                shell::comma_value(settings_.scoreToAchieve[i]),
                            done ? kUnlocked : kFaint});
        }
        if (rows.empty()) rows.push_back({"No achievements on this device", kFaint});
        openView("achievementsView", "Achievements", rows);
    }

  private:
    struct Row {
        std::string text;
        engine::Color color;
    };

    // Answers on the next frame, as a platform service would: never inside the call.
    void answer(Done done, bool ok) {
        if (!done) return;
        // The timer captures done and ok by value and not this, so the answer does not depend on
        // the service still existing.
        app_.startTimer(1, 1, [done = std::move(done), ok](const engine::TimerEvent&) { done(ok); })
            .release();
    }

    void openView(const std::string& name, const std::string& title, const std::vector<Row>& rows) {
        closeView();
        engine::Stage& stage = app_.stage();
        const float cx = stage.contentWidth() / 2, cy = stage.contentHeight() / 2;
        view_ = stage.overlay().newGroup();
        view_->setName(name);

        // Takes every touch; the tap that ends on it closes the view.
        auto* dimmer = view_->add<engine::Rect>(stage.visibleWidth(), stage.visibleHeight());
        dimmer->setName("servicesDimmer");
        dimmer->setFill(kDim);
        // Over the whole visible area at every size of the window.
        stage.fill(*dimmer);
        // The listener holds a bare pointer to the dimmer, so this subscription must end before
        // the view is removed; closeView() keeps that order.
        relayout_ = stage.addLayoutListener([this, dimmer] { app_.stage().fill(*dimmer); });
        dimmer->setTouchListener([this](const engine::TouchEvent& e) {
            if (e.phase == engine::TouchPhase::ended) closeView();
            return true;
        });

        // Three rows give a height of 110 + 120 + 70 = 300. Measured from the panel's top edge y0,
        // the title sits at 55, the rows at 130, 170 and 210, and the closing hint at 265.
        const float rowHeight = 40, top = 110, bottom = 70;
        const float height = top + rowHeight * static_cast<float>(rows.size()) + bottom;
        auto* panel = view_->add<engine::Rect>(440.0f, height);
        panel->setFill(style::kPanel);
        panel->setStroke(style::kPanelEdge, 4);
        panel->setPosition(cx, cy);
        const float y0 = cy - height / 2;

        auto text = [&](std::string s, float size, engine::Color color, float y) {
            return style::centredText(*view_, std::move(s), size, color, cx, y);
        };
        text(title, 34, style::kInk, y0 + 55)->setName("servicesTitle");
        for (size_t i = 0; i < rows.size(); ++i)
            text(rows[i].text, 24, rows[i].color,
                 y0 + top + rowHeight * (static_cast<float>(i) + 0.5f))
                ->setName("servicesRow" + std::to_string(i + 1));
        text("Tap to close", 18, kFaint, y0 + height - bottom / 2);

        keys_ = style::addDismissKeys(app_, [this] { closeView(); });
    }

    // Can be called with nothing open, since each step tolerates an empty member; openView() and
    // the destructor rely on that.
    void closeView() {
        screen_.reset();
        relayout_.reset();
        if (keys_) app_.input().removeListener(keys_);
        keys_ = 0;
        if (view_) view_->removeSelf();
        view_ = nullptr;
    }

    engine::App& app_;
    const shell::ProcessSettings& settings_;
    std::filesystem::path path_;
    // Not owned: the group belongs to the stage's overlay. Null while no panel is open.
    engine::Group* view_ = nullptr;
    // Zero means no key listener is registered.
    engine::ListenerId keys_ = 0;
    engine::Subscription relayout_;
    BoardScreenFactory boardScreen_;
    std::unique_ptr<BoardScreen> screen_;
};

}  // namespace

// An empty boardScreen selects the built-in panel for leaderboards.
std::unique_ptr<GameServices> makeLocalGameServices(engine::App& app,
                                                    const shell::ProcessSettings& settings,
                                                    BoardScreenFactory boardScreen) {
    return std::make_unique<LocalGameServices>(app, settings, std::move(boardScreen));
}

}  // namespace online
