// What the display objects share when they draw and measure themselves. Engine-internal.
#pragma once

#include "engine/geometry.h"

namespace engine {

// The four corners of a rectangle in local units, mapped to content units.
inline void corners(const Affine& toContent, float left, float top, float width, float height,
                    Vec2 out[4]) {
    out[0] = toContent.apply({left, top});
    out[1] = toContent.apply({left + width, top});
    out[2] = toContent.apply({left + width, top + height});
    out[3] = toContent.apply({left, top + height});
}

// Adds the four corners of `b`, mapped through `t`, to `out`.
inline void addCorners(Bounds& out, const Affine& t, const Bounds& b) {
    out.add(t.apply({b.xMin, b.yMin}));
    out.add(t.apply({b.xMax, b.yMin}));
    out.add(t.apply({b.xMax, b.yMax}));
    out.add(t.apply({b.xMin, b.yMax}));
}

inline Color modulate(Color c, Color tint, float alpha) {
    return {c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a * alpha};
}

}  // namespace engine
