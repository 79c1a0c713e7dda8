#include "online/ad_provider_house.h"

#include <algorithm>
#include <cctype>

#include "engine/app.h"
#include "online/overlay_style.h"

namespace online {

namespace {

constexpr engine::Color kShade{0.05f, 0.1f, 0.05f, 0.85f};
constexpr engine::Color kGreen{0.25f, 0.55f, 0.2f, 1};
constexpr engine::Color kCloseFill{0.75f, 0.2f, 0.15f, 1};

// "Interstitial" for "interstitial", "MoreApps" for "moreApps".
std::string eventSuffix(std::string_view location) {
    std::string s(location);
    // toupper is undefined for negative values, and a plain char may be negative, hence the detour
    // through unsigned char.
    if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
    return s;
}

class HouseAdNetwork final : public AdNetwork {
  public:
    HouseAdNetwork(engine::App& app, std::shared_ptr<engine::ImageSheet> art)
        : app_(app), art_(std::move(art)) {}
    // Passes false so that tearing down takes the view and the key listener away without queueing
    // events.
    ~HouseAdNetwork() override { close(false); }

    void init(std::string_view appId, std::string_view signature, AdListener listener) override {
        // The listener goes in first: report() drops whatever happens while there is none, and
        // "didInitialize" would be lost.
        listener_ = std::move(listener);
        start(appId, signature);
        report({{"name", "didInitialize"}, {"status", started_ ? "ok" : "missingCredentials"}});
    }

    void cache(std::string_view location) override {
        std::string where(location);
        if (!started_) {
            report({{"name", "didFailToLoad" + eventSuffix(where)},
                    {"location", where},
                    {"error", "notStarted"}});
            return;
        }
        // Our own advertisement is always at hand: ready by the time the event is read.
        if (std::find(ready_.begin(), ready_.end(), where) == ready_.end()) ready_.push_back(where);
        report({{"name", "didCache" + eventSuffix(where)}, {"location", where}});
    }

    void show(std::string_view location) override {
        std::string where(location);
        auto it = std::find(ready_.begin(), ready_.end(), where);
        // A refused call leaves ready_ as it was, so a location turned away because another is
        // showing can still be shown later without caching it again.
        if (!started_ || it == ready_.end() || view_) {
            report({{"name", "didFailToLoad" + eventSuffix(where)},
                    {"location", where},
                    {"error", view_ ? "alreadyShowing" : "notReady"}});
            return;
        }
        ready_.erase(it);  // shown once per caching
        open(where);
        report({{"name", "didDisplay" + eventSuffix(where)}, {"location", where}});
    }

    void restart(std::string_view appId, std::string_view signature) override {
        start(appId, signature);
        report({{"name", "didStartSession"}, {"status", started_ ? "ok" : "missingCredentials"}});
    }

  private:
    using Members = std::vector<std::pair<std::string, std::string>>;

    void start(std::string_view appId, std::string_view signature) {
        // The credentials are only tested for being non-empty. A start that fails forgets the
        // cached locations; one that succeeds keeps them, so a restart on resume does not require
        // caching again.
        started_ = !appId.empty() && !signature.empty();
        if (!started_) ready_.clear();
    }

    // Events are delivered on the next frame, in the order they happened.
    void report(Members members) {
        if (!listener_) return;
        pending_.push_back(AdEvent{std::move(members)});
        // One timer serves all events queued before it fires; the later ones just join pending_.
        if (flushTimer_) return;
        flushTimer_ = app_.startTimer(1, 1, [this](const engine::TimerEvent&) {
            // The handle is cleared and the queue moved out before any listener runs. A listener
            // that calls back into this class can then queue new events and arm a new timer,
            // without changing the vector being walked.
            flushTimer_.reset();
            std::vector<AdEvent> events = std::move(pending_);
            pending_.clear();
            for (const AdEvent& e : events)
                if (listener_) listener_(e);
        });
    }

    void open(const std::string& location) {
        engine::Stage& stage = app_.stage();
        const float cx = stage.contentWidth() / 2, cy = stage.contentHeight() / 2;
        showing_ = location;
        view_ = stage.overlay().newGroup();
        view_->setName("houseAd");

        // Full screen, and it takes every touch meant for the game beneath.
        if (art_) {
            picture_ =
                view_->add<engine::Image>(art_, 1, stage.visibleWidth(), stage.visibleHeight());
            back_ = picture_;
        } else {
            back_ = view_->add<engine::Rect>(stage.visibleWidth(), stage.visibleHeight());
        }
        back_->setName("houseAdBack");
        back_->setHitTestable(true);
        back_->setTouchListener([](const engine::TouchEvent&) { return true; });
        shade_ = view_->add<engine::Rect>(stage.visibleWidth(), stage.visibleHeight());
        shade_->setFill({kShade.r, kShade.g, kShade.b, 0.35f});

        auto* panel = view_->add<engine::Rect>(440.0f, 360.0f);
        panel->setFill(style::kPanel);
        panel->setStroke(style::kPanelEdge, 5);
        panel->setPosition(cx, cy);
        auto text = [&](std::string s, float size, engine::Color color, float y) {
            return style::centredText(*view_, std::move(s), size, color, cx, y, 380);
        };
        text("Tumblet", 64, kGreen, cy - 100)->setName("houseAdTitle");
        text(
            "Throw the rock across the endless meadow. Bounce on mushrooms, grab the meteors, "
            "fly farther every run!",
            24, style::kInk, cy + 10)
            ->setName("houseAdTagline");
        text("Play again now", 26, kGreen, cy + 120);

        closeButton_ = view_->add<engine::Rect>(64.0f, 64.0f);
        closeButton_->setName("houseAdClose");
        closeButton_->setFill(kCloseFill);
        closeButton_->setStroke(style::kWhite, 3);
        closeButton_->setTouchListener([this](const engine::TouchEvent& e) {
            if (e.phase == engine::TouchPhase::ended) close(true);
            return true;
        });
        closeMark_ = text("X", 36, style::kWhite, 0);

        layout();
        relayout_ = stage.addLayoutListener([this] { layout(); });
        keys_ = style::addDismissKeys(app_, [this] { close(true); });
    }

    // The picture (with its shape kept) and its shade cover the visible area and the close button
    // sits in its top right corner, at every size of the window.
    void layout() {
        engine::Stage& stage = app_.stage();
        if (picture_)
            stage.cover(*picture_);
        else
            stage.fill(*back_);
        stage.fill(*shade_);
        const float x = stage.screenOriginX() + stage.visibleWidth() - 50;
        const float y = stage.screenOriginY() + 50;
        closeButton_->setPosition(x, y);
        closeMark_->setPosition(x, y);
    }

    void close(bool tell) {
        if (!view_) return;
        relayout_.reset();
        view_->removeSelf();
        view_ = nullptr;
        back_ = nullptr;
        picture_ = nullptr;
        shade_ = closeButton_ = nullptr;
        closeMark_ = nullptr;
        app_.input().removeListener(keys_);
        keys_ = 0;
        if (!tell) return;
        report({{"name", "didClose" + eventSuffix(showing_)}, {"location", showing_}});
        report({{"name", "didDismiss" + eventSuffix(showing_)}, {"location", showing_}});
    }

    engine::App& app_;
    AdListener listener_;
    bool started_ = false;
    std::vector<std::string> ready_;
    std::vector<AdEvent> pending_;
    engine::TimerHandle flushTimer_;
    engine::Group* view_ = nullptr;
    engine::DisplayObject* back_ = nullptr;
    engine::Image* picture_ = nullptr;  // back_ when it shows the game's background
    engine::Rect* shade_ = nullptr;
    engine::Rect* closeButton_ = nullptr;
    engine::Text* closeMark_ = nullptr;
    engine::Subscription relayout_;
    std::string showing_;
    engine::ListenerId keys_ = 0;
    std::shared_ptr<engine::ImageSheet> art_;
};

}  // namespace

std::unique_ptr<AdNetwork> makeHouseAdNetwork(engine::App& app,
                                              std::shared_ptr<engine::ImageSheet> art) {
    return std::make_unique<HouseAdNetwork>(app, std::move(art));
}

}  // namespace online
