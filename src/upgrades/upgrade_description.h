// What an upgrade does, told to the player on a small panel over the upgrade screen: the
// upgrade's name, what a level changes in a run with the figures of the upgrade rules, the
// current level and its price. It lies over a cover and closes by its button, by the back key or
// by a tap on the cover; nothing beneath hears that tap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/input.h"
#include "engine/timers.h"
#include "upgrades/upgrade_rules.h"

namespace engine {
class App;
class Group;
class Rect;
class Text;
}  // namespace engine
namespace assets {
class Assets;
class BitmapText;
}  // namespace assets

namespace upgrades {

// The texts of the panel, worked out from the rules' own tuning of a run.
struct UpgradeText {
    std::string effect;  // what each level does
    std::string level;   // the current level and what it gives now
    std::string price;   // what a level costs
};
UpgradeText describeUpgrade(Upgrade upgrade, int64_t level);

class UpgradeDescription {
  public:
    UpgradeDescription(engine::App& app, assets::Assets& assets);
    ~UpgradeDescription();
    UpgradeDescription(const UpgradeDescription&) = delete;
    UpgradeDescription& operator=(const UpgradeDescription&) = delete;

    // Opens over everything in `layer` (built there the first time).
    void open(engine::Group& layer, Upgrade upgrade, int64_t level);
    void close();
    bool isOpen() const { return open_; }
    // Removes the panel; the next open builds it anew.
    void destroy();

  private:
    void build(engine::Group& layer);

    engine::App& app_;
    assets::Assets& assets_;
    engine::Group* group_ = nullptr;
    engine::Rect* cover_ = nullptr;
    engine::Subscription relayout_;
    assets::BitmapText* name_ = nullptr;
    engine::Text* effect_ = nullptr;
    engine::Text* level_ = nullptr;
    engine::Text* price_ = nullptr;
    engine::ListenerId backKey_ = 0;
    bool open_ = false;
};

}  // namespace upgrades
