#include "game/ground_chain.h"

#include <algorithm>
#include <vector>

#include "engine/app.h"
#include "engine/camera.h"
#include "game/outlines.h"
#include "game/run_art.h"
#include "game/run_model.h"

namespace game {

namespace {
// Every piece's front strip stands at the segments' height, 2 units above the start's described
// one, which would leave the content area's bottom row bare: it reaches down those 2 units, its top
// where it was.
constexpr float kStripReach = 2;
// The ground's pictures repeat every half piece width, and the segments stand half a width apart
// from x = the width on: the start's pictures stand where that pattern continues them, centred
// at 0 and at the segments' height, so that the start meets the first segment without a step or
// a cut at any width. Its body stays where the start is, (269.5, 915), which the height of a run
// counts from.
constexpr float kStartPictureX = 0;
constexpr float kStartBodyX = 269.5f;
}  // namespace

GroundChain::GroundChain(engine::App& app, RunArt& art, engine::CameraView& view, RunState& state,
                         engine::CollisionHandler onContact)
    : app_(app),
      state_(state),
      onContact_(std::move(onContact)),
      width_(app.stage().visibleWidth()) {
    const float w = width_;
    for (Piece& piece : segments_) {
        piece.ground0 = art.imageRect(view.layer(3), "ground_0", w, kGround0Height);
        piece.ground1 = art.imageRect(view.layer(1), "ground_1", w, kGround1Height + kStripReach);
        piece.ground0->setY(kSegmentGround0Y);
        piece.ground1->setY(kSegmentGround1Y + kStripReach / 2);
        place(piece);
        addBody(*piece.ground0, {});
    }
    // In front of the segments in both layers.
    start_.ground1 = art.imageRect(view.layer(1), "ground_1", w, kGround1Height + kStripReach);
    start_.ground1->setPosition(kStartPictureX, kSegmentGround1Y + kStripReach / 2);
    start_.ground0 = art.imageRect(view.layer(3), "ground_0", w, kGround0Height);
    start_.ground0->setPosition(kStartPictureX, kSegmentGround0Y);
    start_.ground0->setName("startGround");
}

GroundChain::~GroundChain() {
    // The segments went with the camera view.
    removeIfPresent(start_.ground0);
    removeIfPresent(start_.ground1);
}

// The outline is a piece of the content width's; a piece stretched wider has a body as wide as
// its picture, or wide screens would have gaps between the bodies for the rock to fall through.
// `shift` moves the body from the picture's place.
void GroundChain::addBody(engine::Image& ground0, engine::Vec2 shift) {
    engine::ShapeDef shape = polygon(kGroundOutline, 0.3f, 0.2f);
    for (engine::Vec2& corner : shape.outline) {
        corner.x = corner.x * width_ / static_cast<float>(kContentWidth) + shift.x;
        corner.y += shift.y;
    }
    if (engine::Body* body =
            app_.physics().addBody(ground0, engine::BodyType::staticBody, {std::move(shape)})) {
        body->setCollisionHandler(onContact_);
    }
}

void GroundChain::addStartBody() {
    addBody(*start_.ground0,
            {kStartBodyX - kStartPictureX, static_cast<float>(kStartGround0Y - kSegmentGround0Y)});
}

// Places one segment ahead of the chain: it overlaps the one before by half its width.
void GroundChain::place(Piece& piece) {
    const double w = piece.ground0->width();
    const double x = state_.groundFrontEdge + w;
    piece.ground0->setX(static_cast<float>(x));
    piece.ground1->setX(static_cast<float>(x));
    state_.groundFrontEdge = x - w / 2;
}

// Checked every frame once the view scrolls: when the middle of the screen (where a view
// centred on the rock shows it) is past the front edge, the advance runs on the next frame, or at
// once when the view moves so fast that a frame's wait would carry the screen's edge past the
// half screen of ground left beyond it: the view moves at most the rock's way in a frame and
// half the lead.
void GroundChain::scheduleAdvance(double visibleRightX, float rockSpeedX) {
    const float halfScreen = width_ / 2;
    if (visibleRightX - halfScreen - state_.groundFrontEdge <= 10) return;
    if (advanceTimer_) return;  // already due on the next frame
    const float perFrame = std::max(rockSpeedX, 0.0f) / 30 + static_cast<float>(kLead) / 2;
    if (2 * perFrame + 10 > width_ / 2) {
        advance();
        return;
    }
    advanceTimer_ = app_.startTimer(1, 1, [this](const engine::TimerEvent&) {
        advanceTimer_.reset();
        advance();
    });
}

void GroundChain::advance() {
    if (state_.isRunOver) return;
    for (const Piece& piece : segments_) {
        if (!piece.ground0 || piece.ground0->isRemoved() || !piece.ground1 ||
            piece.ground1->isRemoved()) {
            return;
        }
    }
    state_.groundPairIndex = wrapIndex(state_.groundPairIndex, kGroundSegments / 2 + 1);
    const int g = state_.groundPairIndex;
    place(segments_[2 * g - 2]);
    place(segments_[2 * g - 1]);
    ++state_.groundPairIndex;
}

}  // namespace game
