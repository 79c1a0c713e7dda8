// Robert Penner's easing equations, normalised to a start of 0, a change of 1 and a duration of 1.
#include <cmath>
#include <numbers>

#include "engine/transitions.h"

namespace engine {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kBackOvershoot = 1.70158;
constexpr double kElasticPeriod = 0.3;  // amplitude 1, so the phase shift is period / 4

// Four parabolas of equal curvature, each touching 1 where it meets the next, so the curve has no
// jumps.
double outBounce(double t) {
    constexpr double k = 7.5625;
    // k is 2.75 squared, which makes this first arc reach exactly 1 at t = 1 / 2.75.
    if (t < 1 / 2.75) return k * t * t;
    if (t < 2 / 2.75) {
        // Recentres t on the middle of this arc, where the curve dips to 0.75; at either edge the
        // offset is 0.5 / 2.75, giving 0.25 + 0.75 = 1.
        t -= 1.5 / 2.75;
        return k * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return k * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return k * t * t + 0.984375;
}

double inBounce(double t) {
    return 1 - outBounce(1 - t);
}

// The oscillating tail of elastic easing: t runs up to 0 at the end of the "in" swing.
double elasticWave(double t, double period) {
    // A quarter period of shift makes the sine -1 at t = 0, so the wave ends at -1 and callers
    // negate it to arrive at 1.
    const double shift = period / 4;
    return std::pow(2, 10 * t) * std::sin((t - shift) * 2 * kPi / period);
}

}  // namespace

double ease(Easing easing, double t) {
    // The end points are exact for every curve, whatever rounding the formulas do.
    if (t <= 0) return 0;
    // Out-of-range times are clamped as well: 1.2 gives 1. The circular curves rely on this, since
    // 1 - t * t would go negative under their square roots.
    if (t >= 1) return 1;
    switch (easing) {
        case Easing::linear:
            return t;
        case Easing::inQuad:
            return t * t;
        case Easing::outQuad:
            return -t * (t - 2);
        case Easing::inOutQuad:
            // The in-out curves double t to pick a half, and each half covers 0.5 of the change.
            // Here 0.75 becomes 1.5, then 0.5 after the shift, and yields 0.875.
            t *= 2;
            if (t < 1) return 0.5 * t * t;
            t -= 1;
            return -0.5 * (t * (t - 2) - 1);
        case Easing::inCubic:
            return t * t * t;
        case Easing::outCubic:
            t -= 1;
            return t * t * t + 1;
        case Easing::inOutCubic:
            t *= 2;
            if (t < 1) return 0.5 * t * t * t;
            // Shifting by 2 puts the second half in -1..0, where the cube climbs to 0: an input of
            // 0.75 becomes -0.5 and gives 0.9375.
            t -= 2;
            return 0.5 * (t * t * t + 2);
        case Easing::inQuart:
            return t * t * t * t;
        case Easing::outQuart:
            t -= 1;
            // An even power loses the sign of the shifted t, so it is subtracted from 1 where the
            // cubic and quintic forms add.
            return -(t * t * t * t - 1);
        case Easing::inOutQuart:
            t *= 2;
            if (t < 1) return 0.5 * t * t * t * t;
            t -= 2;
            return -0.5 * (t * t * t * t - 2);
        case Easing::inQuint:
            return t * t * t * t * t;
        case Easing::outQuint:
            t -= 1;
            return t * t * t * t * t + 1;
        case Easing::inOutQuint:
            t *= 2;
            if (t < 1) return 0.5 * t * t * t * t * t;
            t -= 2;
            return 0.5 * (t * t * t * t * t + 2);
        case Easing::inSine:
            return 1 - std::cos(t * kPi / 2);
        case Easing::outSine:
            return std::sin(t * kPi / 2);
        case Easing::inOutSine:
            return -0.5 * (std::cos(kPi * t) - 1);
        case Easing::inExpo:
            // Near t = 0 this is still about 0.001 (2 to the -10), so only the early return for t
            // <= 0 gives a true 0.
            return std::pow(2, 10 * (t - 1));
        case Easing::outExpo:
            return 1 - std::pow(2, -10 * t);
        case Easing::inOutExpo:
            t *= 2;
            if (t < 1) return 0.5 * std::pow(2, 10 * (t - 1));
            return 0.5 * (2 - std::pow(2, -10 * (t - 1)));
        case Easing::inCirc:
            return 1 - std::sqrt(1 - t * t);
        case Easing::outCirc:
            t -= 1;
            return std::sqrt(1 - t * t);
        case Easing::inOutCirc:
            t *= 2;
            if (t < 1) return -0.5 * (std::sqrt(1 - t * t) - 1);
            t -= 2;
            return 0.5 * (std::sqrt(1 - t * t) + 1);
        case Easing::inElastic:
            return -elasticWave(t - 1, kElasticPeriod);
        case Easing::outElastic:
            // Swings past the target before settling: at t = 0.15 the sine is 1 and the result
            // about 1.354.
            return 1 + std::pow(2, -10 * t) *
                           std::sin((t - kElasticPeriod / 4) * 2 * kPi / kElasticPeriod);
        case Easing::inOutElastic: {
            // Penner stretches the period by 1.5 for the two-sided curve.
            constexpr double period = kElasticPeriod * 1.5;
            // Maps t to -1..1; both branches give 0.5 at the midpoint, so they join there.
            t = t * 2 - 1;
            if (t < 0) return -0.5 * elasticWave(t, period);
            return 1 + 0.5 * std::pow(2, -10 * t) * std::sin((t - period / 4) * 2 * kPi / period);
        }
        case Easing::inBack:
            // Negative until t reaches about 0.63, so the value first backs away from the start; t
            // = 0.5 gives about -0.088.
            return t * t * ((kBackOvershoot + 1) * t - kBackOvershoot);
        case Easing::outBack:
            t -= 1;
            return t * t * ((kBackOvershoot + 1) * t + kBackOvershoot) + 1;
        case Easing::inOutBack: {
            constexpr double s = kBackOvershoot * 1.525;
            t *= 2;
            if (t < 1) return 0.5 * (t * t * ((s + 1) * t - s));
            t -= 2;
            return 0.5 * (t * t * ((s + 1) * t + s) + 2);
        }
        case Easing::inBounce:
            return inBounce(t);
        case Easing::outBounce:
            return outBounce(t);
        case Easing::inOutBounce:
            // The first half squeezes inBounce into 0..0.5 and the second puts outBounce in
            // 0.5..1.
            if (t < 0.5) return 0.5 * inBounce(t * 2);
            return 0.5 * outBounce(t * 2 - 1) + 0.5;
    }
    // Reached only by a value that matches no case, which is then treated as linear.
    return t;
}

}  // namespace engine
