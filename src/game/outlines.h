// The collision outlines of a run's bodies, in content units around each object's position, and
// the shapes made from them.
#pragma once

#include <cmath>
#include <vector>

#include "engine/geometry.h"
#include "engine/physics.h"

namespace game {

inline const std::vector<engine::Vec2> kRockOutline{{-19, -13}, {-11, -22}, {6, -27}, {25, -8},
                                                    {22, 9},    {11, 20},   {-7, 24}, {-25, 8}};
inline const std::vector<engine::Vec2> kRootOutline{{-27, -174}, {34, -67}, {41, 78}, {-17, 76}};
inline const std::vector<engine::Vec2> kStemOutline{{223, -15}, {270, 6}, {-70, 28}, {-106, -26}};
inline const std::vector<engine::Vec2> kGroundOutline{{-291, 8}, {287, 8}, {288, 80}, {-293, 80}};
inline const std::vector<engine::Vec2> kMudOutline{{-80, -10}, {70, -8}, {70, 12}, {-50, 12}};
inline const std::vector<engine::Vec2> kMushroomOutline{{-75, 60}, {75, 60}, {0, -6}};
inline constexpr float kPickUpRadius = 40;  // power-ups and leaf points

// The rock's turn (degrees, clockwise) that lays its bottom face, (-7, 24) to (11, 20), flat on
// the stem's upper edge, (-106, -26) to (223, -15): about 14.4. Set down that way it rests where
// it lands instead of rocking off a corner.
inline double restingRockRotation() {
    const double stem = std::atan2(-15.0 - -26.0, 223.0 - -106.0);
    const double face = std::atan2(20.0 - 24.0, 11.0 - -7.0);
    return (stem - face) * 180 / 3.14159265358979323846;
}

// Every body of a run has density 1.
inline engine::ShapeDef polygon(const std::vector<engine::Vec2>& outline, float friction,
                                float bounce, bool sensor = false) {
    engine::ShapeDef shape;
    shape.outline = outline;
    shape.friction = friction;
    shape.bounce = bounce;
    shape.sensor = sensor;
    return shape;
}

// A pick-up's sensor.
inline engine::ShapeDef pickUpCircle() {
    engine::ShapeDef shape;
    shape.radius = kPickUpRadius;
    shape.friction = 1;
    shape.sensor = true;
    return shape;
}

}  // namespace game
