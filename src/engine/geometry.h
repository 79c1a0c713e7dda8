// Small value types shared by the whole engine: points, bounds, affine transforms, colours.
#pragma once

#include <algorithm>
#include <cmath>

namespace engine {

struct Vec2 {
    float x = 0;
    float y = 0;
};

// Axis-aligned bounds in some coordinate space; empty until a point is added.
struct Bounds {
    float xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    bool empty = true;

    void add(Vec2 p) {
        if (empty) {
            xMin = xMax = p.x;
            yMin = yMax = p.y;
            empty = false;
            return;
        }
        xMin = std::min(xMin, p.x);
        yMin = std::min(yMin, p.y);
        xMax = std::max(xMax, p.x);
        yMax = std::max(yMax, p.y);
    }
    void add(const Bounds& b) {
        if (b.empty) return;
        add(Vec2{b.xMin, b.yMin});
        add(Vec2{b.xMax, b.yMax});
    }
    float width() const { return empty ? 0 : xMax - xMin; }
    float height() const { return empty ? 0 : yMax - yMin; }
    bool contains(Vec2 p) const {
        return !empty && p.x >= xMin && p.x <= xMax && p.y >= yMin && p.y <= yMax;
    }
};

// 2D affine map: (x, y) -> (a*x + c*y + tx, b*x + d*y + ty).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine operator*(const Affine& o) const {  // this after o
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }
    Affine inverse() const {
        float det = a * d - b * c;
        if (det == 0) return {0, 0, 0, 0, 0, 0};
        float ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return {ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    // Translate, then rotate clockwise by degrees (y points down), then scale.
    static Affine make(float x, float y, float rotationDegrees, float sx, float sy) {
        float r = rotationDegrees * 3.14159265358979f / 180.0f;
        float cs = std::cos(r), sn = std::sin(r);
        return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
    }
};

// Colour with components 0..1; used for fills and for tints (multiplied into textures).
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
};

}  // namespace engine
