// The endless course: the ground chain, the five pools, the spawner that hands pool entries out
// ahead of the rock as the distance grows, the nudge that pushes obstacles apart, and what the
// course's objects do to the rock they meet. Everything is built in the constructor; in flight
// objects are only moved, shown and re-coloured.
#pragma once

#include <array>
#include <memory>

#include "engine/display.h"
#include "engine/physics.h"
#include "engine/timers.h"
#include "game/run_rules.h"

namespace engine {
class App;
class CameraView;
}  // namespace engine

namespace game {

class GroundChain;
class RunArt;
class RunCamera;
class RunModel;
class RunSounds;
class Rock;

inline constexpr int kMudCount = 6, kMushroomCount = 10, kCloudCount = 12, kPowerUpCount = 10,
                     kLeafPointCount = 6;

// The kinds of entries a player meets on the course.
enum class CourseObject { mud, mushroom, leafPoint, powerUp };

class Course {
  public:
    Course(engine::App& app, RunArt& art, engine::CameraView& view, const RunCamera& camera,
           RunModel& run, Rock& rock, RunSounds& sounds);
    ~Course();
    Course(const Course&) = delete;
    Course& operator=(const Course&) = delete;

    // The start piece's body, made after the rock's.
    void addStartGroundBody();
    float startGroundLevel() const;
    // The spawner's 50 ms tick, until the run is over.
    void startSpawner();
    // Checked every frame; the ground moves ahead once the view scrolls.
    void scheduleGroundAdvance();

    // The entries placed last, for the icons that announce them.
    const engine::DisplayObject& lastMushroom() const;
    const engine::DisplayObject& lastLeafPoint() const;
    const engine::DisplayObject& lastPowerUp() const;
    // Whether an entry of that kind is out on the course and overlaps `screen` (content units).
    bool inView(CourseObject kind, const engine::Bounds& screen) const;

  private:
    // Nudges wait a millisecond in a fixed list, so that a contact allocates nothing.
    struct PendingNudge {
        engine::DisplayObject* obstacle = nullptr;
        engine::DisplayObject* other = nullptr;
    };
    // The parked pools overlap at the start, which asks for a couple of hundred nudges at once.
    static constexpr int kNudgeSlots = 1024;

    void makePools();
    engine::Body* addBody(engine::DisplayObject& object, engine::BodyType type,
                          const engine::ShapeDef& shape,
                          void (Course::*onContact)(const engine::Collision&));

    void spawnTick();
    double placedFrom() const;
    bool spawnGuard(double lastAt, double spacing) const;
    void placeMud();
    void placeMushroom();
    void placeLeafPoint();
    void placeClouds();
    void placePowerUp();
    void scheduleNudge(engine::DisplayObject* obstacle, engine::DisplayObject* other);
    int rnd(double m, double n);

    void onGroundCollision(const engine::Collision& c);
    void onMudCollision(const engine::Collision& c);
    void onMushroomCollision(const engine::Collision& c);
    void onPowerUpCollision(const engine::Collision& c);
    void onLeafPointCollision(const engine::Collision& c);

    engine::App& app_;
    RunArt& art_;
    engine::CameraView& view_;
    const RunCamera& camera_;
    RunModel& run_;
    Rock& rock_;
    RunSounds& sounds_;
    // The visible width the run was built with: the course keeps it whatever the window does.
    float worldWidth_;

    std::unique_ptr<GroundChain> ground_;
    std::array<engine::Image*, kMudCount> mudPool_{};
    std::array<engine::Sprite*, kMushroomCount> mushroomPool_{};
    std::array<engine::Image*, kCloudCount> cloudPool_{};
    std::array<engine::Sprite*, kPowerUpCount> powerUpPool_{};
    std::array<engine::Sprite*, kLeafPointCount> leafPointPool_{};

    engine::TimerHandle spawnTimer_, nudgeTimer_;
    std::array<PendingNudge, kNudgeSlots> nudges_{};
    int pendingNudges_ = 0;
};

}  // namespace game
