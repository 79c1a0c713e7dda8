/*
 * Turns a held touch into lift: touch() only sets or clears isBoosting, and the repeating step()
 * applies force and drains energy while that flag, the launch and the gauge allow it.
 */
#include "game/booster.h"

#include "engine/app.h"
#include "game/hud.h"
#include "game/rock.h"
#include "game/run_model.h"

namespace game {

Booster::Booster(engine::App& app, RunModel& run, Rock& rock, Hud& hud)
    : run_(run), rock_(rock), hud_(hud) {
    timer_ = app.startTimer(25, 0, [this](const engine::TimerEvent&) { step(); });
}

void Booster::touch(engine::TouchPhase phase) {
    RunState& s = run_.state();
    switch (phase) {
        case engine::TouchPhase::began:
            if (energy_ > 0) {
                s.isBoosting = true;
                rock_.rest();
            }
            break;
        case engine::TouchPhase::ended:
        case engine::TouchPhase::cancelled:
            if (rock_.isPlaying()) rock_.rest();
            s.isBoosting = false;
            break;
        case engine::TouchPhase::moved:
            break;
    }
}

void Booster::step() {
    RunState& s = run_.state();
    // Ends the repetition but not this call, so a boost still held when the run ends is switched
    // off further down.
    if (s.isRunOver) timer_.reset();
    if (!s.isBoosting || !s.isLaunched) return;

    if (!s.isRunOver && energy_ > 0) {
        if (!rock_.isPlaying()) rock_.play("onPower");
        const BoosterStep next = boosterStep(rock_.velocity().y, energy_, run_.constants());
        energy_ = next.energy;
        hud_.showEnergy(energy_);
        rock_.applyForce(next.force);
    } else {
        if (rock_.isPlaying()) rock_.rest();
        // A finger still down on an empty gauge boosts no more, and a new touch is ignored at zero
        // energy.
        s.isBoosting = false;
    }
}

}  // namespace game
