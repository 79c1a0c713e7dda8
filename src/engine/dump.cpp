/*
 * Turns a display object and, by recursion, its whole subtree into JSON; each type contributes its
 * own fields through describe(), and the numbers written here pass through dumpNumber.
 */
#include "engine/dump.h"

#include <cmath>

namespace engine {

double dumpNumber(double value) {
    double r = std::round(value * 1000) / 1000;
    // Negative zero compares equal to 0, so -0.0004, which rounds to -0, leaves as plain 0.0.
    return r == 0 ? 0.0 : r;
}

nlohmann::json dumpObject(const DisplayObject& object) {
    nlohmann::json out = nlohmann::json::object();
    out["type"] = object.typeName();
    out["name"] = object.name();
    object.describe(out);
    // Set after describe(), so the shared fields from here on replace same-named ones a type
    // wrote.
    out["x"] = dumpNumber(object.x());
    out["y"] = dumpNumber(object.y());
    Bounds b = object.contentBounds();
    if (b.empty) {
        // An empty group still has a place: its origin.
        Vec2 p = object.localToContent({0, 0});
        b.add(p);
    }
    out["bounds"] = {dumpNumber(b.xMin), dumpNumber(b.yMin), dumpNumber(b.xMax),
                     dumpNumber(b.yMax)};
    out["visible"] = object.visible();
    out["alpha"] = dumpNumber(object.alpha());
    if (auto* group = dynamic_cast<const Group*>(&object)) {
        nlohmann::json children = nlohmann::json::array();
        for (int i = 0; i < group->numChildren(); ++i)
            children.push_back(dumpObject(*group->child(i)));
        out["children"] = std::move(children);
    }
    return out;
}

}  // namespace engine
