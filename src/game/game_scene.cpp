#include "game/game_scene.h"

#include "game/run_scene.h"
#include "shell/context.h"

namespace game {

std::unique_ptr<engine::Scene> makeGameScene(shell::Context& context, online::Services& services,
                                             assets::Assets& assets) {
    return std::make_unique<GameScene>(context, services, assets);
}

void GameScene::publish(nlohmann::json& out) const {
    if (!rock_ || rock_->isRemoved()) return;
    const engine::Vec2 v = rockBody_ ? rockBody_->linearVelocity() : engine::Vec2{};
    out["rockX"] = rock_->x();
    out["rockY"] = rock_->y();
    out["rockVX"] = v.x;
    out["rockVY"] = v.y;
    out["runDistance"] = run_.runDistance;
    out["runHeight"] = run_.runHeight;
    out["score"] = run_.runDistance + run_.leafPointBonus;
    out["isLaunched"] = run_.isLaunched;
    out["isRunOver"] = run_.isRunOver;
    out["isOnGround"] = run_.isOnGround;
    out["isBoosting"] = run_.isBoosting;
    out["gauge"] = boosterGauge_ ? boosterGauge_->width() : 0.0f;
    out["leafPointBonus"] = run_.leafPointBonus;
    out["powerUpsCollected"] = run_.powerUpsCollected;
    out["playCounter"] = context_.process.playCounter;
    out["powerOffset"] =
        powerIndicator_ && powerBar_ ? powerIndicator_->x() - powerBar_->x() : 0.0f;
    out["launchAngle"] = run_.launchAngle;
}

}  // namespace game
