// Set-up of a run in its four steps: when the instance is made, create, show "will" and show
// "did". Everything a run uses is built here; nothing is made or destroyed in flight.

#include <SDL.h>

#include <cmath>
#include <vector>

#include "assets/assets.h"
#include "game/outlines.h"
#include "game/run_scene.h"
#include "online/services.h"
#include "shell/context.h"
#include "shell/music.h"
#include "shell/records.h"

namespace game {

namespace {

using engine::BodyType;
using engine::ShapeDef;
using engine::Vec2;

// Every body of a run has density 1.
ShapeDef polygon(const std::vector<Vec2>& outline, float friction, float bounce,
                 bool sensor = false) {
    // Friction and bounce are set per outline. A sensor reports contacts without pushing back,
    // which lets the rock pass through mud and mushrooms and still trigger their handlers.
    ShapeDef shape;
    shape.outline = outline;
    shape.friction = friction;
    shape.bounce = bounce;
    shape.sensor = sensor;
    return shape;
}

// A pick-up's sensor.
ShapeDef pickUpCircle() {
    // The outline stays unset and only the radius is given, which makes this a circle. Power-ups
    // and leaf points share it.
    ShapeDef shape;
    shape.radius = kPickUpRadius;
    shape.friction = 1;
    shape.sensor = true;
    return shape;
}

}  // namespace

// Only references are bound here; the building starts in create. The context, services and assets
// must outlive the scene, which is why main destroys all scenes before they go.
GameScene::GameScene(shell::Context& context, online::Services& services, assets::Assets& assets)
    : context_(context), app_(context.app), services_(services), assets_(assets) {}

GameScene::~GameScene() = default;

void GameScene::create(const engine::SceneEvent&) {
    // Has to come first: the grounds and pools go into the camera view it makes, the icons into
    // its indicator group, and the ground segments start from the front edge of its fresh run
    // state.
    makeInstance();

    app_.scenes().removeHidden();
    app_.physics().start();
    services_.ads.init();

    // The stored record is kept whole beside the two numbers read out of it.
    highScoreStored_ = shell::highScoreRecordFor(context_.storage.loadTable(shell::kHighScoreFile));
    highScoreRecord_.highScoreX = shell::numberField(highScoreStored_, "highScoreX");
    highScoreRecord_.highScoreY = shell::numberField(highScoreStored_, "highScoreY");

    // Channel 31 is one of the two that main leaves to the music; the effects' volume is set on
    // channels 1 to 30 only.
    gameMusic_ =
        shell::loadAndPlayBacksound(app_, context_.preferences, "sounds/backsound01.mp3", 31);

    makeStartGround();
    makeGroundSegments();
    makePools();
    makeIndicatorGroup();
}

// The first step, as the instance is made (its view exists once create runs): the upgrade
// levels, the world and its view, the fresh run state.
void GameScene::makeInstance() {
    // Only the levels are read here. They take effect in showWill, where constantsFor turns them
    // into the run's constants before the rock's body needs its bounce.
    upgradeRecord_ = shell::upgradePointsFor(context_.storage.loadTable(shell::kUpgradeFile),
                                             shell::UpgradeReader::testsBounce);
    upgradePoints_ = upgrades::fromRecord(upgradeRecord_);

    cameraView_ = view().add<engine::CameraView>(app_.frameListeners(), 8);
    cameraView_->setName("cameraView");
    app_.physics().start();
    app_.physics().setGravity(0, 9.8f);

    // Clears whatever an earlier state held. It must precede makeGroundSegments, which advances
    // groundFrontEdge with every segment it places.
    run_ = RunState{};
    constants_ = RunConstants{};
    boosterGaugeFrame_ = animation(view(), "powerbarbackground");
    indicatorGroup_ = view().newGroup();
    indicatorGroup_->setName("indicatorGroup");
}

// Adds a one-shape body and routes its collisions to a member function of this scene. Returns null
// when no body could be made, and then no handler is set, so callers that use the result must test
// it. The handler holds this, so the body must not report collisions after the scene is gone.
engine::Body* GameScene::addBodyWith(engine::DisplayObject& object, engine::BodyType type,
                                     const engine::ShapeDef& shape,
                                     void (GameScene::*onCollision)(const engine::Collision&)) {
    engine::Body* body = app_.physics().addBody(object, type, {shape});
    if (body) {
        body->setCollisionHandler(
            [this, onCollision](const engine::Collision& c) { (this->*onCollision)(c); });
    }
    return body;
}

// Shared by the start ground and the chained segments, so the rock meets the same outline,
// friction and bounce on both and each contact ends in onGroundCollision.
engine::Body* GameScene::addGroundBody(engine::Image& ground0) {
    return addBodyWith(ground0, BodyType::staticBody, polygon(kGroundOutline, 0.3f, 0.2f),
                       &GameScene::onGroundCollision);
}

// The ground under the launcher, in two pictures on separate camera layers. It is placed by hand
// and leaves groundFrontEdge alone, so it is no link of the chain. Its body follows in showWill,
// while the segments get theirs as they are made.
void GameScene::makeStartGround() {
    const float w = app_.stage().visibleWidth();
    startGround_.ground1 = imageRect(cameraView_->layer(1), "ground_1", w, kGround1Height);
    startGround_.ground1->setPosition(269.5f, kStartGround1Y);
    startGround_.ground0 = imageRect(cameraView_->layer(3), "ground_0", w, kGround0Height);
    startGround_.ground0->setPosition(269.5f, kStartGround0Y);
    startGround_.ground0->setName("startGround");
}

// Places one segment ahead of the chain: it overlaps the one before by half its width.
void GameScene::placeSegment(GroundPiece& piece) {
    // The edge moves on by half a width per call. With a width of 600 and the edge at 0, the first
    // segment goes to x 600 and leaves the edge at 300; the next goes to 900 and leaves it at 600.
    // Both pictures share one x, so they stay aligned.
    const double w = piece.ground0->width();
    const double x = run_.groundFrontEdge + w;
    piece.ground0->setX(static_cast<float>(x));
    piece.ground1->setX(static_cast<float>(x));
    run_.groundFrontEdge = x - w / 2;
}

void GameScene::makeGroundSegments() {
    const float w = app_.stage().visibleWidth();
    for (GroundPiece& piece : groundSegments_) {
        piece.ground0 = imageRect(view(), "ground_0", w, kGround0Height);
        piece.ground1 = imageRect(view(), "ground_1", w, kGround1Height);
        piece.ground0->setY(kSegmentGround0Y);
        piece.ground1->setY(kSegmentGround1Y);
        // Needs both pictures already made, since it reads the width of ground0 and moves the two
        // together. Array order is therefore also the order along the track.
        placeSegment(piece);
        addGroundBody(*piece.ground0);
        cameraView_->add(*piece.ground0, 3);
        cameraView_->add(*piece.ground1, 1);
    }
}

void GameScene::makePools() {
    engine::Group& layer = cameraView_->layer(2);
    // One content width to the left of the origin. Pooled objects are made hidden and parked, so
    // that flight only has to move and show them.
    const float parkX = -kContentWidth;

    for (int i = 0; i < kMudCount; ++i) {
        engine::Image* mud = image(layer, "mud");
        mud->setName("poolMud");
        mud->setVisible(false);
        mud->setPosition(parkX, kStartGround1Y - 30);
        addBodyWith(*mud, BodyType::staticBody, polygon(kMudOutline, 1, 0, true),
                    &GameScene::onMudCollision);
        mudPool_[i] = mud;
    }

    for (int i = 0; i < kMushroomCount; ++i) {
        engine::Sprite* mushroom = animation(layer, "mushroom");
        mushroom->setName("poolMushroom");
        mushroom->setVisible(false);
        mushroom->setPosition(parkX, kStartGround1Y - kGround1Height - 15);
        // Dynamic, unlike the other pooled bodies, so gravity would pull it down; as a sensor it
        // would not even be stopped by the ground. The zero gravity scale keeps it where it is
        // put.
        if (engine::Body* body = addBodyWith(*mushroom, BodyType::dynamicBody,
                                             polygon(kMushroomOutline, 0.3f, 0.3f, true),
                                             &GameScene::onMushroomCollision)) {
            body->setGravityScale(0);
        }
        mushroomPool_[i] = mushroom;
    }

    for (int i = 0; i < kCloudCount; ++i) {
        // One draw sets both sizes, so wider clouds are also taller. The height grows in steps of
        // 3 for each ten of r, rounded half up: r = 37 gives a width of 287 and a height of 89 + 3
        // * 4 = 101. Clouds get no body, so the rock never touches them.
        const int r = rnd(0, 100);
        const float w = 250.0f + r;
        const float h = 89.0f + 3.0f * static_cast<float>(std::floor(r / 10.0 + 0.5));
        engine::Image* cloud = imageRect(layer, "cloud", w, h);
        cloud->setName("poolCloud");
        // Whole hundredths, from 0.40 to 0.85.
        cloud->setAlpha(rnd(40, 85) / 100.0f);
        cloud->setVisible(false);
        cloud->setPosition(parkX, 2 * kContentHeight);
        cloudPool_[i] = cloud;
    }

    for (int i = 0; i < kPowerUpCount; ++i) {
        engine::Sprite* powerUp = animation(layer, "powerup");
        powerUp->setName("poolPowerUp");
        powerUp->play();
        // Set before the body is added, the reverse of the launcher stem, where the anchor changes
        // afterwards so that only the picture moves.
        powerUp->setAnchorY(0.4f);
        powerUp->setVisible(false);
        powerUp->setPosition(200, 2 * kContentHeight);
        addBodyWith(*powerUp, BodyType::staticBody, pickUpCircle(), &GameScene::onPowerUpCollision);
        powerUpPool_[i] = powerUp;
    }

    for (int i = 0; i < kLeafPointCount; ++i) {
        engine::Sprite* leafPoint = animation(layer, "leafpoint");
        leafPoint->setName("poolLeafPoint");
        leafPoint->play();
        leafPoint->setAnchorY(0.6f);
        leafPoint->setVisible(false);
        leafPoint->setPosition(0, 0);
        addBodyWith(*leafPoint, BodyType::staticBody, pickUpCircle(),
                    &GameScene::onLeafPointCollision);
        leafPointPool_[i] = leafPoint;
    }
}

void GameScene::makeIndicatorGroup() {
    const float vh = app_.stage().visibleHeight();
    // The icons all sit at x 0 of the group, so moving the group places them together. Only the
    // height differs: the mushroom at the bottom of the visible area, the other two at the top.
    auto icon = [&](const char* sheet, const char* name, float y) {
        engine::Sprite* sprite = animation(*indicatorGroup_, sheet);
        sprite->setName(name);
        sprite->setScale(0.65f, 0.65f);
        sprite->setPosition(0, y);
        return sprite;
    };
    mushroomIcon_ = icon("mushroom", "mushroom", vh);
    leafPointIcon_ = icon("leafpoint", "leafpoint", 0);
    powerUpIcon_ = icon("powerup", "powerup", 0);
    // Measured with the icons shown: the group's width is that of its widest icon.
    const float halfWidth = indicatorGroup_->width() / 2;
    for (engine::Sprite* s : {mushroomIcon_, leafPointIcon_, powerUpIcon_}) s->setVisible(false);
    // Puts the group's right edge on that of the visible area: with 540 visible and a group 60
    // wide, x is 510.
    indicatorGroup_->setX(app_.stage().visibleWidth() - halfWidth);
}

// The two phases depend on each other: showDid uses the rock, launcher and start ground body that
// showWill prepares.
void GameScene::show(const engine::SceneEvent& event) {
    if (event.phase == engine::ScenePhase::will) {
        showWill();
    } else {
        showDid();
    }
}

void GameScene::showWill() {
    engine::Stage& stage = app_.stage();
    // The background picture is decoded once for the whole game and shared by every run.
    background_ = assets_.imageRect(view(), "game_background", "game_background",
                                    stage.visibleWidth(), kContentHeight);
    if (background_) {
        background_->setPosition(kContentWidth / 2, kContentHeight / 2);
        background_->setName("background");
        // The camera view, gauge frame and indicator group have been in the view since create, and
        // a picture added after them would cover them.
        background_->toBack();
    }

    run_.runHeight = 0;
    run_.runDistance = 0;
    // Must come before the start sound, which is one of the effects loaded here.
    loadEffects();
    playEffect(Effect::onGameStart);

    // Must come before the rock's body, whose bounce is fixed from these constants when the shape
    // is built.
    constants_ = constantsFor(upgradePoints_);

    makeRock();
    rockBody_ = app_.physics().addBody(*rock_, BodyType::dynamicBody,
                                       {polygon(kRockOutline, 0.4f, constants_.rockBounce)});
    rock_->setPosition(kRockStartX, kRockStartY);

    addGroundBody(*startGround_.ground0);

    buildScorePanel();
    makeLauncher();
    hudGroup_ = view().newGroup();
    hudGroup_->setName("hudGroup");
    buildBoosterGroup();
    buildPauseDialog();

    // Taken at the start position, before showDid moves the rock to twice this x.
    run_.distanceOrigin = rock_->x();
}

// Both parts are placed before their bodies are added. Neither has a collision handler, so hitting
// the launcher only deflects the rock.
void GameScene::makeLauncher() {
    engine::Group& layer = cameraView_->layer(2);
    launcherRoot_ = image(layer, "shooter_root");
    launcherRoot_->setName("launcherRoot");
    launcherRoot_->setPosition(136, 850 - kAds);
    app_.physics().addBody(*launcherRoot_, BodyType::staticBody, {polygon(kRootOutline, 1, 0)});

    launcherStem_ = image(layer, "shooter_stem");
    launcherStem_->setName("launcherStem");
    launcherStem_->setPosition(kStemPivotX, kStemPivotY);
    app_.physics().addBody(*launcherStem_, BodyType::staticBody, {polygon(kStemOutline, 1, 0.2f)});
    // The pivot: the body keeps its origin, only the picture moves.
    launcherStem_->setAnchor(0.15f, 0.6f);
}

void GameScene::showDid() {
    // Relative to where showWill left it, so running this step twice would move the rock again.
    rock_->setPosition(rock_->x() * 2, rock_->y() - 100);

    cameraView_->add(*rock_, 1, true);
    cameraView_->add(*startGround_.ground0, 3);
    cameraView_->add(*startGround_.ground1, 1);
    cameraView_->add(*launcherStem_, 2);
    cameraView_->add(*launcherRoot_, 2);
    // A body at rest may be put to sleep and dropped from the simulation; the rock has to stay
    // awake while it waits for the launch.
    if (rockBody_) rockBody_->setSleepingAllowed(false);

    // Built before the timer below starts swinging its indicator.
    buildPowerBar();
    // A count of 0 keeps the timer repeating, here 40 times a second. The callbacks of all the
    // timers in this step hold this, so none may fire after the scene is destroyed.
    swingTimer_ =
        app_.startTimer(25, 0, [this](const engine::TimerEvent&) { swingPowerIndicator(); });
    launcherStem_->setTouchListener(
        [this](const engine::TouchEvent& e) { return onLauncherTouch(e); });
    // Goes with the listener set just above; code that attaches or removes the listener must keep
    // the flag in step.
    launcherTouchAttached_ = true;

    cameraView_->setDamping(4);
    installEnterFrame();

    spawnTimer_ = app_.startTimer(50, 0, [this](const engine::TimerEvent&) { spawnTick(); });
    boosterTimer_ = app_.startTimer(25, 0, [this](const engine::TimerEvent&) { doBooster(); });

    // The zeros show first; the best score follows from a single shot 50 ms later.
    showZeroScores();
    bestScoreTimer_ =
        app_.startTimer(50, 1, [this](const engine::TimerEvent&) { showBestScore(); });
}

int GameScene::rnd(double m, double n) {
    return randomWhole(app_.random(), m, n);
}

}  // namespace game

namespace game {

// Art comes from the game sheet and the animation sheets. A picture the resources lack (already
// reported by the assets module) becomes a blank stand-in, so that a damaged install still plays.
std::shared_ptr<engine::ImageSheet> GameScene::blankSheet() {
    if (!blank_) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
        engine::SheetFrame frame;
        frame.width = frame.height = 1;
        blank_ = engine::ImageSheet::fromSurface(surface, "blank", {frame});
    }
    return blank_;
}

engine::Image* GameScene::image(engine::Group& parent, const char* frame) {
    if (engine::Image* picture = assets_.image(parent, "sceneGameImage", frame)) return picture;
    return parent.add<engine::Image>(blankSheet(), 1);
}

engine::Image* GameScene::imageRect(engine::Group& parent, const char* frame, float w, float h) {
    if (engine::Image* picture = assets_.imageRect(parent, "sceneGameImage", frame, w, h)) {
        return picture;
    }
    return parent.add<engine::Image>(blankSheet(), 1, w, h);
}

engine::Sprite* GameScene::animation(engine::Group& parent, const char* sheet) {
    if (engine::Sprite* sprite = assets_.sprite(parent, sheet)) return sprite;
    // A single-frame sequence, enough for callers that call play or set an anchor at once.
    return parent.add<engine::Sprite>(
        std::vector<engine::SpriteSequence>{{"anim", blankSheet(), 1, 1, 0, 1}});
}

void GameScene::makeRock() {
    engine::Group& layer = cameraView_->layer(1);
    rock_ = assets_.rock(layer);
    if (!rock_) {
        std::vector<engine::SpriteSequence> sequences;
        for (const char* name :
             {"onPower", "onLeafPoint", "onPowerUp", "onMushroom", "onMud", "normal"}) {
            sequences.push_back({name, blankSheet(), 1, 1, 0, 1});
        }
        rock_ = layer.add<engine::Sprite>(std::move(sequences));
    }
    rock_->setName("stone");
    rock_->setSequence("normal");
}

}  // namespace game
