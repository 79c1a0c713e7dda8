// The endless course: the spawner hands out pool entries ahead of the rock as the distance grows,
// the ground chain moves its rearmost pair to the front, and obstacles that land on each other
// are pushed apart. Objects are only moved, shown and re-coloured here, never made.
#include <cmath>

#include "game/run_scene.h"

namespace game {

namespace {

constexpr double kW = kContentWidth;
constexpr double kH = kContentHeight;

// Hands out a pool's next entry, shown: the 1-based index wraps round the pool and moves on.
template <class T, size_t N>
T* showNext(int& index, const std::array<T*, N>& pool) {
    index = wrapIndex(index, static_cast<int>(N) + 1);
    T* entry = pool[index - 1];
    entry->setVisible(true);
    ++index;
    return entry;
}

}  // namespace

void GameScene::spawnTick() {
    if (run_.isRunOver) {
        spawnTimer_.reset();
        return;
    }
    placeMud();
    placeMushroom();
    placeLeafPoint();
    placeClouds();
    placePowerUp();
}

bool GameScene::spawnGuard(double lastAt, double spacing) const {
    return !destroyed_ && run_.isLaunched && placementDue(run_.runDistance, lastAt, spacing);
}

void GameScene::placeMud() {
    if (!spawnGuard(run_.lastMudAt, 60)) return;
    run_.lastMudAt = run_.runDistance;
    engine::Image* mud = showNext(run_.mudIndex, mudPool_);
    mud->setPosition(rock_->x() + app_.stage().visibleWidth(),
                     static_cast<float>(kStartGround1Y - 30));
}

void GameScene::placeMushroom() {
    if (!spawnGuard(run_.lastMushroomAt, constants_.mushroomSpacing)) return;
    run_.lastMushroomAt = run_.runDistance;
    engine::Sprite* mushroom = showNext(run_.mushroomIndex, mushroomPool_);
    mushroom->setPosition(rock_->x() + 4 * app_.stage().visibleWidth(),
                          static_cast<float>(kStartGround1Y - kGround1Height - 15));
}

void GameScene::placeLeafPoint() {
    if (!spawnGuard(run_.lastLeafPointAt, 550)) return;
    run_.lastLeafPointAt = run_.runDistance;
    engine::Sprite* leafPoint = showNext(run_.leafPointIndex, leafPointPool_);

    const double rx = rock_->x(), ry = rock_->y();
    const double x = rx + kW + 4.0 * rnd(0, kW);
    const double h = displayedHeight(*leafPoint);
    double y = rnd(ry - kH / 4, ry + kH / 2);
    if (ry > kH / 2) {
        // Low over the first screen: keep it just above the ground.
        y = kStartGround0Y - h - rnd(-20, 15);
    } else if (y + h / 2 > kStartGround0Y - kGround0Height) {
        y = kStartGround0Y - h - rnd(0, 50);
    }
    y -= kAds;
    leafPoint->setPosition(static_cast<float>(x), static_cast<float>(y));
}

void GameScene::placeClouds() {
    if (!spawnGuard(run_.lastCloudAt, 150)) return;
    run_.lastCloudAt = run_.runDistance;
    run_.cloudGroupIndex = wrapIndex(run_.cloudGroupIndex, kCloudCount / 3 + 1);
    const int g = run_.cloudGroupIndex;
    const double rx = rock_->x(), ry = rock_->y();
    for (int i = 3 * g - 2; i <= 3 * g; ++i) {
        engine::Image* cloud = cloudPool_[i - 1];
        cloud->setAlpha(rnd(40, 85) / 100.0f);
        cloud->setVisible(true);
        const double x = rx + kW + rnd(-kW / 2, 1.5 * kW);
        double y = rnd(ry - kH / 2, ry + kH / 2 - 2 * displayedHeight(*cloud));
        if (ry > kH / 2) y -= ry / 2;
        y -= kAds;
        cloud->setPosition(static_cast<float>(x), static_cast<float>(y));
    }
    ++run_.cloudGroupIndex;
}

void GameScene::placePowerUp() {
    if (!spawnGuard(run_.lastPowerUpAt, 450)) return;
    run_.lastPowerUpAt = run_.runDistance;
    engine::Sprite* powerUp = showNext(run_.powerUpIndex, powerUpPool_);
    const double rx = rock_->x(), ry = rock_->y();
    const double x = rx + kW / 2 + 4.0 * rnd(0, kW);
    double y = rnd(ry - kH / 4, ry + kH / 4);
    if (ry > kH / 2) y -= ry / 3;
    y -= kAds;
    powerUp->setPosition(static_cast<float>(x), static_cast<float>(y));
}

// Checked every frame once the view scrolls: the advance itself runs on the next frame.
void GameScene::scheduleGroundAdvance() {
    if (!cameraView_->scrollX()) return;
    if (rock_->x() - run_.groundFrontEdge <= 10) return;
    if (groundAdvanceTimer_) return;  // already due on the next frame
    groundAdvanceTimer_ = app_.startTimer(1, 1, [this](const engine::TimerEvent&) {
        groundAdvanceTimer_.reset();
        advanceGround();
    });
}

void GameScene::advanceGround() {
    if (run_.isRunOver) return;
    for (const GroundPiece& piece : groundSegments_) {
        if (!piece.ground0 || piece.ground0->isRemoved() || !piece.ground1 ||
            piece.ground1->isRemoved()) {
            return;
        }
    }
    run_.groundPairIndex = wrapIndex(run_.groundPairIndex, kGroundSegments / 2 + 1);
    const int g = run_.groundPairIndex;
    placeSegment(groundSegments_[2 * g - 2]);
    placeSegment(groundSegments_[2 * g - 1]);
    ++run_.groundPairIndex;
}

// Nudges asked for in one physics step wait together for one timer of a millisecond, which then
// runs them in the order the contacts came.
void GameScene::scheduleNudge(engine::DisplayObject* obstacle, engine::DisplayObject* other) {
    if (pendingNudges_ == kNudgeSlots) return;  // never reached: the pools hold 46 objects
    nudges_[pendingNudges_++] = {obstacle, other};
    if (nudgeTimer_) return;
    nudgeTimer_ = app_.startTimer(1, 1, [this](const engine::TimerEvent&) {
        nudgeTimer_.reset();
        const int count = pendingNudges_;
        pendingNudges_ = 0;
        for (int i = 0; i < count; ++i) {
            const PendingNudge& due = nudges_[i];
            if (due.obstacle->isRemoved() || due.other->isRemoved()) continue;
            nudgeApart(*due.obstacle, *due.other);
        }
    });
}

void GameScene::nudgeApart(engine::DisplayObject& obstacle, const engine::DisplayObject& other) {
    obstacle.setX(static_cast<float>(
        nudgedX(obstacle.x(), displayedWidth(obstacle), other.x(), displayedWidth(other))));
}

}  // namespace game
