/*
 * Turns the upgrade rules into text for the player and shows it on a modal panel.
 * `describeUpgrade` takes the effect figures from run tunings at level 0, level 1 and the current
 * level, so they follow the rules when those change. `open` builds the scene objects on first use,
 * fills and stacks the paragraphs and takes the back key; `close` hides the panel and gives the
 * key back, keeping the objects for the next `open`. `destroy` drops the objects as well, and the
 * null `group_` it leaves makes a later `open` build again.
 */
#include "upgrades/upgrade_description.h"

#include <cmath>
#include <utility>

#include "assets/assets.h"
#include "engine/app.h"
#include "shell/controls.h"
#include "shell/utils.h"

namespace upgrades {

namespace {

constexpr engine::Color kInk{0.25f, 0.15f, 0.06f, 1};
constexpr engine::Color kLevelInk{0.12f, 0.4f, 0.1f, 1};
constexpr engine::Color kCover{0, 0, 0, 0.35f};
constexpr float kNameHeight = 40;
constexpr float kWrap = 250, kPriceWrap = 280;
constexpr float kEffectTop = 82;  // below the frame's top edge
constexpr float kParagraphGap = 14;

// A figure as the player reads it: at most four decimals, thousands grouped.
std::string figure(double value) {
    // Rounding hides binary noise: 0.2022 - 0.2 comes out a hair off 0.0022 and is shown as
    // 0.0022. A tiny negative such as -0.00001 rounds to -0.0, which the next line turns into a
    // plain 0 so that no minus sign can show.
    const double rounded = std::round(value * 10'000) / 10'000;
    return shell::comma_value(rounded == 0 ? 0.0 : rounded);
}

// Only the one level is set on fresh levels, so the player's other upgrades do not affect the
// figures.
RunTuning tuningAt(Upgrade upgrade, int64_t level) {
    UpgradeLevels levels;
    levels.level(upgrade) = level;
    return tuningFor(levels);
}

// What the rules make of one upgrade in a run, at a level.
double valueAt(Upgrade upgrade, int64_t level) {
    const RunTuning t = tuningAt(upgrade, level);
    switch (upgrade) {
        case Upgrade::bounce:
            return t.bounceTerm;
        case Upgrade::energy:
            return t.boosterDrain;
        case Upgrade::gravity:
            return t.worldGravity;
        case Upgrade::point:
            return t.leafPointValue;
        case Upgrade::power:
            // As a percentage, to match the text: a factor of 1.6 reads as 160 % of the force.
            return t.launchForceFactor * 100;
        case Upgrade::spore:
            return t.mushroomSpacing;
    }
    return 0;
}

}  // namespace

UpgradeText describeUpgrade(Upgrade upgrade, int64_t level) {
    const double start = valueAt(upgrade, 0);
    const double now = valueAt(upgrade, level);
    // The first level's difference stands for each level, which holds because the rules are
    // linear. The absolute value lets one figure serve upgrades that lower a value too: 480
    // against 500 reads as 20 taken off.
    const std::string step = figure(std::abs(valueAt(upgrade, 1) - start));
    const std::string from = figure(start);
    const std::string levelText = "Level " + shell::comma_value(static_cast<double>(level));
    UpgradeText text;
    text.price = "Each level costs one point, and selling one gives the point back.";
    switch (upgrade) {
        case Upgrade::bounce: {
            // The rock's bounce stops short of a full rebound, however high the level.
            const double most = tuningAt(upgrade, 1'000'000'000).rockBounce;
            // Read from `rockBounce` because `now` holds the uncapped term. At 0.2 + 0.0022 a
            // level, level 340 shows 0.948, while level 350 would reach 0.97 and shows 0.95.
            const double shown = tuningAt(upgrade, level).rockBounce;
            text.effect = "The rock springs back harder each time it lands. Each level adds " +
                          step + " to its bounce, which starts at " + from + " and stops at " +
                          figure(most) + ".";
            text.level = levelText + ": bounce " + figure(shown);
            break;
        }
        case Upgrade::energy:
            text.effect = "Your booster lasts longer. Each level takes " + step + " off the " +
                          from + " % of the gauge that one booster step burns.";
            text.level = levelText + ": " + figure(now) + " % a step";
            break;
        case Upgrade::gravity:
            text.effect = "The rock falls more slowly once it is launched. Each level takes " +
                          step + " off the pull of " + from + " m/s\u00b2.";
            text.level = levelText + ": " + figure(now) + " m/s\u00b2";
            break;
        case Upgrade::point:
            text.effect = "Leaf points are worth more. Each level adds " + step + " to the " +
                          from + " points that one leaf gives.";
            text.level = levelText + ": " + figure(now) + " points a leaf";
            break;
        case Upgrade::power:
            text.effect = "Your launches hit harder. Each level adds " + step +
                          " % to the force of a launch.";
            text.level = levelText + ": " + figure(now) + " % of the force";
            break;
        case Upgrade::spore:
            text.effect = "Mushrooms grow closer together. Each level takes " + step + " off the " +
                          from + " distance units from one mushroom to the next.";
            text.level = levelText + ": " + figure(now) + " units apart";
            break;
    }
    return text;
}

UpgradeDescription::UpgradeDescription(engine::App& app, assets::Assets& assets)
    : app_(app), assets_(assets) {}

UpgradeDescription::~UpgradeDescription() {
    // The listener captures `this`, so it must go if the panel dies while open; after `close` the
    // id is 0 and nothing is left to remove.
    if (backKey_) app_.input().removeListener(backKey_);
}

void UpgradeDescription::build(engine::Group& layer) {
    engine::Stage& stage = app_.stage();
    const float cx = stage.contentWidth() / 2, cy = stage.contentHeight() / 2;
    group_ = layer.newGroup();
    group_->setName("upgradeDescription");

    // The cover takes every touch and tap while the panel shows; a tap on it closes the panel.
    cover_ = group_->add<engine::Rect>(stage.visibleWidth(), stage.visibleHeight());
    cover_->setName("descriptionCover");
    cover_->setPosition(cx, cy);
    cover_->setFill(kCover);
    cover_->setTouchListener([](const engine::TouchEvent&) { return true; });
    // Over the whole visible area at every size of the window.
    relayout_ = stage.addLayoutListener([this] { app_.stage().fill(*cover_); });
    cover_->setTapListener([this](const engine::TapEvent&) {
        close();
        return true;
    });

    engine::Image* frame =
        assets_.image(*group_, "sceneUpgradeImage", "background_frame_description");
    // These edges place the texts and the close button when the frame image is not available;
    // otherwise the frame's real size replaces them.
    float top = cy - 170, right = cx + 164;
    if (frame) {
        frame->setName("descriptionFrame");
        frame->setPosition(cx, cy);
        // The frame takes its touches too, so that a tap on it does not close the panel.
        frame->setTouchListener([](const engine::TouchEvent&) { return true; });
        frame->setTapListener([](const engine::TapEvent&) { return true; });
        top = cy - frame->height() / 2;
        right = cx + frame->width() / 2;
    }

    name_ = assets_.text(*group_, "fonts.alegreyaFull", "Bounce");
    if (name_) {
        name_->setName("descriptionName");
        // The scale is fixed once, from the sample word, and `open` changes only the text: a word
        // 80 high gets 0.5 to come out 40 high. A height of 0 keeps scale 1 instead of dividing by
        // zero.
        const float k = name_->height() > 0 ? kNameHeight / name_->height() : 1;
        name_->setScale(k, k);
        name_->setPosition(cx, top + 52);
    }

    auto body = [&](const char* name, float size, engine::Color colour, float wrap) {
        engine::TextOptions options;
        options.fontSize = size;
        options.wrapWidth = wrap;
        options.align = engine::TextAlign::center;
        options.color = colour;
        auto* text = group_->add<engine::Text>(std::move(options));
        text->setName(name);
        // Anchored at the top centre, so y is the paragraph's upper edge and y plus height its
        // lower one; the stacking in `open` relies on this. All three start at the same y until
        // then.
        text->setAnchor(0.5f, 0);
        text->setPosition(cx, top + kEffectTop);
        return text;
    };
    effect_ = body("descriptionEffect", 17, kInk, kWrap);
    level_ = body("descriptionLevel", 18, kLevelInk, kWrap);
    price_ = body("descriptionPrice", 14, kInk, kPriceWrap);

    if (engine::Image* closeButton =
            assets_.image(*group_, "sceneUpgradeImage", "button_close_description")) {
        closeButton->setName("btnCloseDescription");
        closeButton->setPosition(right - 26, top + 26);
        shell::makeButton(app_, *closeButton, [this] { close(); });
    }
}

// `layer` matters only when the panel is built; while it exists, later calls reuse it where it is.
// Calling this on an open panel just swaps the texts.
void UpgradeDescription::open(engine::Group& layer, Upgrade upgrade, int64_t level) {
    if (!group_) build(layer);
    const UpgradeText text = describeUpgrade(upgrade, level);
    if (name_) name_->setText(info(upgrade).displayName);
    effect_->setText(text.effect);
    level_->setText(text.level);
    price_->setText(text.price);
    // Each paragraph follows the one above, however many lines that one took.
    level_->setY(effect_->y() + effect_->height() + kParagraphGap);
    // Needs the new texts set first, since the heights depend on them. An effect at y 100 and 60
    // high puts the level at 174; a level 20 high then puts the price at 208.
    price_->setY(level_->y() + level_->height() + kParagraphGap);
    group_->toFront();
    group_->setVisible(true);
    // Guards against a second key listener when the panel is already open, whose first id would be
    // overwritten and lost.
    if (!open_) {
        // In front of the game's own back handler: the key closes the panel, not the game.
        backKey_ = app_.input().addKeyListener(
            [this](const engine::KeyEvent& e) {
                // Other keys pass through. The press of the back key is swallowed as well as the
                // release, though only the release closes.
                if (e.name != "back") return false;
                if (e.phase == engine::KeyPhase::up) close();
                return true;
            },
            true);
    }
    open_ = true;
}

void UpgradeDescription::close() {
    if (!open_) return;
    open_ = false;
    if (group_) group_->setVisible(false);
    if (backKey_) app_.input().removeListener(backKey_);
    // Zero means no listener is held, which the destructor also tests.
    backKey_ = 0;
}

void UpgradeDescription::destroy() {
    close();
    // Dropped before the objects go, because the layout callback dereferences `cover_`.
    relayout_.reset();
    if (group_) group_->removeSelf();
    group_ = nullptr;
    // The cover and texts were children of the removed group, so their pointers are cleared along
    // with it.
    cover_ = nullptr;
    name_ = nullptr;
    effect_ = level_ = price_ = nullptr;
}

}  // namespace upgrades
