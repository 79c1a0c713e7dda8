// The catalogue against the real files under res/, and the sprites and pictures made from them.
#include "assets/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "assets/assets.h"
#include "engine/clock.h"
#include "engine/display.h"
#include "engine/files.h"
#include "engine/stage.h"

namespace assets {
namespace {

const std::filesystem::path kRes = TUMBLET_RES_DIR;

// Each test gets a fresh fixture, so sheets held by Assets and children added to the stage never
// carry over. The members depend on declaration order: Assets is built from files, Stage from
// clock, and root refers into stage, so each must stay below what it uses.
class ResTest : public ::testing::Test {
  protected:
    // One descriptor stands for the whole generated set. If it is absent every ResTest is skipped;
    // if it is there but another file is missing, the tests fail instead.
    void SetUp() override {
        if (!std::filesystem::exists(kRes / "animations" / "leafpoint.json"))
            GTEST_SKIP() << "no generated art under " << kRes;
    }
    // Ticks the clock until at least ms have passed, so it can run over by part of a tick. The
    // 1e-9 keeps a sum of ticks that rounds just below the target from costing one more tick.
    void advance(double ms) {
        const double until = clock.nowMs() + ms;
        while (clock.nowMs() + 1e-9 < until) clock.advance();
    }

    // The first two folders do not exist, so what these tests load can only come from kRes.
    engine::Files files{"/nonexistent", "/nonexistent", kRes};
    Assets assets{files};
    engine::Clock clock;
    engine::Stage stage{clock};
    engine::Group& root = stage.root();
};

// Checks three things against each other for every entry: the catalogue, the descriptor read from
// JSON and the decoded picture.
TEST_F(ResTest, EverySheetOfTheCatalogueMatchesItsFiles) {
    for (const SheetEntry& entry : sheetCatalogue()) {
        SCOPED_TRACE(std::string(entry.name));
        const SheetDescriptor* sheet = assets.sheet(entry.name);
        ASSERT_NE(sheet, nullptr);
        // The name is the path relative to the resource folder; the path below is the same one
        // resolved under kRes.
        EXPECT_EQ(sheet->imageName(), entry.imagePath());
        EXPECT_EQ(sheet->imagePath(), kRes / entry.imagePath());
        auto image = sheet->imageSheet();
        ASSERT_NE(image, nullptr);
        const SheetInfo& info = sheet->getSheet();
        // Frame rectangles are given in the descriptor's content size, so a picture of another
        // size would put them over the wrong pixels.
        EXPECT_EQ(image->imageWidth(), info.sheetContentWidth);
        EXPECT_EQ(image->imageHeight(), info.sheetContentHeight);
        EXPECT_LE(std::max(info.sheetContentWidth, info.sheetContentHeight), 2048);
        // Must stop the test on a mismatch, because the loop below indexes the frames by the
        // catalogue's count.
        ASSERT_EQ(static_cast<int>(info.frames.size()), entry.frameCount);

        // Collects the index found for each name. A set drops repeats, so two names leading to one
        // frame leave it smaller than frameCount.
        std::set<int> positions;
        for (int n = 1; n <= entry.frameCount; ++n) {
            const std::string name = entry.frameName(n);
            auto index = sheet->getFrameIndex(name);
            ASSERT_TRUE(index) << name;
            positions.insert(*index);
            // Frame indices count from 1 and the vector from 0, hence the subtraction.
            const engine::SheetFrame& f = info.frames[*index - 1];
            // An animation entry holds one size for all its frames; other sheets list a size and a
            // trim flag for each frame.
            if (entry.animation()) {
                EXPECT_EQ(*index, n) << name;  // named in frame order
                EXPECT_EQ(f.shownWidth(), entry.frameWidth) << name;
                EXPECT_EQ(f.shownHeight(), entry.frameHeight) << name;
            } else {
                const FrameEntry& want = entry.frames[n - 1];
                EXPECT_EQ(f.shownWidth(), want.width) << name;
                EXPECT_EQ(f.shownHeight(), want.height) << name;
                EXPECT_EQ(f.trimmed, want.trimmed) << name;
                if (want.trimmed) {  // really cut: stored smaller than shown
                    // Compares areas, because trimming may cut only one direction: a 540 x 105
                    // picture stored 84 high is smaller though its width may be unchanged.
                    EXPECT_LT(f.width * f.height, want.width * want.height) << name;
                }
            }
        }
        EXPECT_EQ(static_cast<int>(positions.size()), entry.frameCount);  // no two names share one
        EXPECT_FALSE(sheet->getFrameIndex("no such frame"));

        // A sheet can make sprites by itself exactly when its catalogue entry has a sequence, and
        // that sequence must then be its only one.
        EXPECT_EQ(sheet->offersCreate(), entry.sequence.has_value());
        if (entry.sequence) {
            ASSERT_EQ(sheet->sequences().size(), 1u);
            EXPECT_EQ(sheet->sequences().front(), *entry.sequence);
        }
    }
}

TEST_F(ResTest, CatalogueSheetsAreTheOnesTheGameNames) {
    // The animation sheets, the button sheet and the five image sheets.
    EXPECT_EQ(sheetCatalogue().size(), 25u);
    // Both counters add up booleans, one for each sheet that qualifies. The 20 animations leave 5
    // of the 25 sheets that are described frame by frame.
    int animations = 0, creatable = 0;
    for (const SheetEntry& s : sheetCatalogue()) {
        animations += s.animation();
        creatable += s.sequence.has_value();
    }
    EXPECT_EQ(animations, 20);
    EXPECT_EQ(creatable, 19);  // all but rockeffectmud
    const SheetEntry* mushroom = findSheet("mushroom");
    ASSERT_NE(mushroom, nullptr);
    EXPECT_EQ(mushroom->sequence->loopCount, 1);  // played once on every hit
    // frameName takes a number from 1, but the numbering inside the names differs by sheet: frame
    // 9 here ends in 8, the mushroom's frame 1 is "01", and frame 16 of loading ends in 15.
    EXPECT_EQ(findSheet("rockeffectmushroom")->frameName(9), "effectMushroom-animation8");
    EXPECT_EQ(findSheet("mushroom")->frameName(1), "01");
    EXPECT_EQ(findSheet("loading")->frameName(16), "loading15");
    EXPECT_EQ(findSheet("buttonImage")->imagePath(), "img/buttonImage.png");
}

TEST_F(ResTest, EveryScreenAssetLoads) {
    // preload gives one answer for the whole list, so a failure here does not say which asset was
    // at fault.
    EXPECT_TRUE(assets.preload(menuScreenAssets()));
    EXPECT_TRUE(assets.preload(gameScreenAssets()));
}

// The ground is stored 84 pixels high but takes up 105 on the stage, so 21 transparent rows were
// cut. Layout must use the image's own size, not the stored frame's.
TEST_F(ResTest, TrimmedFrameShowsAtItsUntrimmedSize) {
    engine::Image* ground = assets.image(root, "sceneGameImage", "ground_0");
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->width(), 540);
    EXPECT_EQ(ground->height(), 105);
    EXPECT_EQ(ground->sheet()->frame(ground->frameIndex()).height, 84);
    EXPECT_EQ(ground->sheet()->name(), "img/sceneGameImage.png");
}

TEST_F(ResTest, PicturesShareOneImageSheetAndStretchWhereOffered) {
    engine::Image* a = assets.image(root, "menuImage", "start_game");
    engine::Image* b = assets.image(root, "menuImage", "upgrade");
    engine::Image* wide = assets.imageRect(root, "menuImage", "background_halaman_utama", 600, 960);
    ASSERT_TRUE(a && b && wide);
    // Equal pointers show that image and imageRect reuse the descriptor's one image sheet rather
    // than making a new one for each picture.
    EXPECT_EQ(a->sheet(), b->sheet());
    EXPECT_EQ(a->sheet(), wide->sheet());
    // A plain image takes its frame's own size, while imageRect below takes the size it was given.
    EXPECT_EQ(b->width(), 144);
    EXPECT_EQ(wide->width(), 600);
    EXPECT_EQ(wide->height(), 960);

    // Three different failures: an unknown frame, a sheet that does not offer stretching, and a
    // sheet with no file. Each returns null and leaves a message that names the culprit.
    testing::internal::CaptureStderr();
    EXPECT_EQ(assets.image(root, "menuImage", "no_such_frame"), nullptr);
    EXPECT_EQ(assets.imageRect(root, "sceneSettingsImage", "button_back", 10, 10), nullptr);
    EXPECT_EQ(assets.image(root, "noSuchSheet", "frame"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no_such_frame"), std::string::npos) << err;
    EXPECT_NE(err.find("img/sceneSettingsImage.png"), std::string::npos) << err;
    EXPECT_NE(err.find("noSuchSheet.json"), std::string::npos) << err;
    // The three children are a, b and wide. A failed call must not leave a half-made object in the
    // group.
    EXPECT_EQ(root.numChildren(), 3);  // nothing added for the failures
}

TEST_F(ResTest, UniformSheetIsAColumnOfEqualFrames) {
    const SheetDescriptor* bar = assets.sheet("highscore_scrollbar_front");
    ASSERT_NE(bar, nullptr);
    const SheetInfo& info = bar->getSheet();
    ASSERT_EQ(info.frames.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // Uniform frames are stacked without gaps, so frame i starts at 20 * i: 0, 20 and 40,
        // which fills the 60 pixels of height.
        EXPECT_EQ(info.frames[i].y, 20 * i);
        EXPECT_EQ(info.frames[i].width, 20);
        EXPECT_EQ(info.frames[i].height, 20);
    }
    EXPECT_EQ(info.sheetContentHeight, 60);
}

// create makes a new image sheet for every sprite, while the decoded surface stays shared. The
// checks therefore want different sheet pointers but equal surface pointers.
TEST_F(ResTest, CreateGivesIndependentSpritesOnNewImageSheets) {
    const SheetDescriptor* leaf = assets.sheet("leafpoint");
    ASSERT_NE(leaf, nullptr);
    engine::Sprite* a = leaf->create(root);
    engine::Sprite* b = leaf->create(root);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_NE(a->currentSequence().sheet, b->currentSequence().sheet);
    EXPECT_NE(a->currentSequence().sheet, leaf->imageSheet());
    // The picture is decoded once: every new sheet draws the shared one's pixels.
    EXPECT_EQ(a->currentSequence().sheet->surface(), leaf->imageSheet()->surface());
    EXPECT_EQ(b->currentSequence().sheet->surface(), leaf->imageSheet()->surface());
    EXPECT_EQ(a->currentSequence().sheet->name(), leaf->imageName());
    EXPECT_EQ(a->currentSequence().sheet->frameCount(), leaf->imageSheet()->frameCount());
    EXPECT_EQ(a->sequence(), "anim");
    EXPECT_FALSE(a->isPlaying());  // the caller starts it
    EXPECT_EQ(a->width(), 186);
    EXPECT_EQ(a->height(), 406);

    a->play();
    // Both sprites live on the same stage and clock, so b staying on frame 1 shows that playback
    // state belongs to the sprite.
    advance(200);
    EXPECT_TRUE(a->isPlaying());
    EXPECT_GT(a->frame(), 1);
    EXPECT_FALSE(b->isPlaying());
    EXPECT_EQ(b->frame(), 1);

    testing::internal::CaptureStderr();
    // The sheet itself loads, but without a sequence there is nothing to build a sprite from; the
    // rock's "onMud" sequence is what plays its frames.
    EXPECT_EQ(assets.sprite(root, "rockeffectmud"), nullptr);  // no sequence of its own
    EXPECT_NE(testing::internal::GetCapturedStderr().find("rockeffectmud"), std::string::npos);
    engine::Sprite* button = assets.sprite(root, "buttonImage");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->width(), 226);
}

TEST_F(ResTest, MushroomPlaysOnceAndStopsOnItsLastFrame) {
    engine::Sprite* mushroom = assets.sprite(root, "mushroom");
    ASSERT_NE(mushroom, nullptr);
    mushroom->play();
    // Each frame lasts 560 / 14 = 40 ms, so frame 8 shows from 280 to 320 ms. The clock ticks
    // about every 33.3 ms and stops near 300, still inside that span.
    advance(280);  // half of 560 ms over 14 frames
    EXPECT_EQ(mushroom->frame(), 8);
    // Far past the 560 ms of a single run: with a loop count of 1 the sprite holds frame 14
    // instead of going back to 1.
    advance(1000);
    EXPECT_FALSE(mushroom->isPlaying());
    EXPECT_EQ(mushroom->frame(), 14);
}

// Uses no fixture because it compares tables only, so it runs even where the generated art is
// missing.
TEST(RockCatalogue, SixSequencesInOrder) {
    struct Want {
        const char* name;
        const char* sheet;
        int start, count, timeMs, loopCount;
    };
    // A loop count of 0 repeats endlessly. "normal" is a single still frame with no duration; it
    // comes last, yet it is the sequence a new rock starts in.
    const Want want[] = {
        {"onPower", "rockeffectpower", 4, 5, 600, 0},
        {"onLeafPoint", "rockeffectleafpoint", 1, 24, 1500, 1},
        {"onPowerUp", "rockeffectpowerup", 1, 20, 850, 1},
        {"onMushroom", "rockeffectmushroom", 1, 9, 700, 1},
        {"onMud", "rockeffectmud", 1, 16, 1000, 1},
        {"normal", "rockeffectpower", 1, 1, 0, 1},
    };
    auto rock = rockSequences();
    // Stops the test if the sizes differ, since the loop reads both tables with one index.
    ASSERT_EQ(rock.size(), std::size(want));
    for (size_t i = 0; i < rock.size(); ++i) {
        EXPECT_EQ(rock[i].sheet, want[i].sheet);
        EXPECT_EQ(rock[i].sequence, (SequenceInfo{want[i].name, want[i].start, want[i].count,
                                                  want[i].timeMs, want[i].loopCount}));
        // Every sequence fits its sheet.
        const SheetEntry* sheet = findSheet(rock[i].sheet);
        ASSERT_NE(sheet, nullptr);
        // start + count - 1 is the last frame used: "onPower" needs 4 + 5 - 1 = 8 frames on its
        // sheet.
        EXPECT_LE(want[i].start + want[i].count - 1, sheet->frameCount);
    }
}

TEST_F(ResTest, RockStartsNormalAndPlaysItsEffects) {
    engine::Sprite* rock = assets.rock(root);
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->sequence(), "normal");
    EXPECT_EQ(rock->currentSequence().sheet->name(), "animations/rockeffectpower.png");
    EXPECT_EQ(rock->width(), 82);

    // "onPower" shows frames 4 to 8 of its sheet, then starts again at 4.
    rock->setSequence("onPower");
    rock->play();
    std::vector<int> shown;
    for (int i = 0; i < 12; ++i) {
        // frame() counts within the sequence, so adding start - 1 gives the sheet's own frame:
        // frame 1 of "onPower" is sheet frame 4.
        shown.push_back(rock->currentSequence().start + rock->frame() - 1);
        clock.advance();  // 66.7 ms a sample; each picture lasts 120 ms
        clock.advance();
    }
    // Samples fall at 0, 67, 133 ms and so on. The ninth, at 533 ms, is the only one within the
    // last picture's 480 to 600 ms; the tenth, at 600 ms, has wrapped to 4.
    EXPECT_EQ(shown, (std::vector<int>{4, 4, 5, 5, 6, 6, 7, 7, 8, 4, 4, 5}));
    EXPECT_TRUE(rock->isPlaying());

    // "onMud" is played once: it stops on its last frame.
    rock->setSequence("onMud");
    // Changing the sequence also changes the image sheet, and the sprite takes the new frame size:
    // 82 wide becomes 105.
    EXPECT_EQ(rock->currentSequence().sheet->name(), "animations/rockeffectmud.png");
    EXPECT_EQ(rock->width(), 105);
    rock->play();
    // 1000 ms over 16 frames is 62.5 ms each, so eight frames have passed after 500 ms and the
    // ninth shows.
    advance(500);
    EXPECT_TRUE(rock->isPlaying());
    EXPECT_EQ(rock->frame(), 9);
    advance(600);
    EXPECT_FALSE(rock->isPlaying());
    EXPECT_EQ(rock->frame(), 16);

    // Two rocks share the sheets' pictures but not their timing.
    engine::Sprite* other = assets.rock(root);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->sequence(), "normal");
    // Unlike create, the rock uses the image sheet held by the descriptor itself, so all rocks
    // draw from the same sheet objects.
    EXPECT_EQ(rock->currentSequence().sheet, assets.sheet("rockeffectmud")->imageSheet());
}

// An entry may leave its code points empty or its kernings unset; those parts are then not
// compared, and only the metrics, names and picture bounds are checked.
TEST_F(ResTest, EveryFontOfTheCatalogueMatchesItsFiles) {
    for (const FontEntry& entry : fontCatalogue()) {
        SCOPED_TRACE(std::string(entry.name));
        auto font = assets.font(entry.name);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->lineHeight(), entry.lineHeight);
        EXPECT_EQ(font->base(), entry.base);
        EXPECT_EQ(font->info().fontface, entry.fontface);
        ASSERT_NE(font->sheet(), nullptr);
        EXPECT_EQ(font->sheet()->name(), FontDescriptor::imagePath(entry.name).generic_string());
        for (char32_t c : entry.codePoints) EXPECT_NE(font->glyph(c), nullptr) << int(c);
        if (!entry.codePoints.empty()) {
            // With every listed code point found above, an equal count means the font has no glyph
            // beyond the list.
            EXPECT_EQ(font->glyphCount(), entry.codePoints.size());
        }
        if (entry.kernings) {
            for (const auto& [pair, amount] : *entry.kernings)
                EXPECT_EQ(font->kerning(pair[0], pair[1]), amount);
        }
        // Glyph pictures lie inside the font image.
        for (int frame = 1; frame <= font->sheet()->frameCount(); ++frame) {
            const engine::SheetFrame& f = font->sheet()->frame(frame);
            EXPECT_LE(f.x + f.width, font->sheet()->imageWidth());
            EXPECT_LE(f.y + f.height, font->sheet()->imageHeight());
        }
    }
    EXPECT_EQ(assets.font("fonts.alegreyaFull")->glyphCount(), 95u);
    EXPECT_NE(assets.font("fonts.BoogalooFull")->glyph(U'A'), nullptr);
}

TEST_F(ResTest, ScoreFontsHaveTheGivenGlyphMetrics) {
    struct Metric {
        char32_t code;
        int width, height, advance, xoffset, yoffset;
    };
    // The space has no picture but still advances 17. A picture may be wider than its advance: "0"
    // is 48 wide and advances 41, so neighbouring digits overlap. The comma reaches down to 50 +
    // 32 = 82, below the 74 of the "0".
    const Metric metrics[] = {
        {U' ', 0, 0, 17, 0, 59},   {U'0', 48, 58, 41, 4, 16}, {U'1', 30, 58, 22, 2, 15},
        {U'2', 46, 58, 36, 3, 15}, {U'3', 44, 58, 36, 4, 16}, {U'4', 48, 58, 36, 2, 15},
        {U'5', 44, 58, 36, 3, 16}, {U'6', 44, 58, 37, 5, 16}, {U'7', 44, 58, 32, 2, 15},
        {U'8', 44, 58, 37, 5, 16}, {U'9', 44, 58, 37, 4, 16}, {U',', 24, 32, 18, 5, 50},
        {U'.', 24, 24, 18, 5, 50}, {U'_', 40, 20, 34, 4, 64}, {U'-', 32, 20, 28, 5, 36},
    };
    // The best score's font keeps the current score's metrics, so both show at one height.
    for (const char* name : {"fonts.artifikaCurrentscore", "fonts.artifikaHighscore"}) {
        SCOPED_TRACE(name);
        auto font = assets.font(name);
        ASSERT_NE(font, nullptr);
        for (const Metric& m : metrics) {
            const Glyph* g = font->glyph(m.code);
            ASSERT_NE(g, nullptr) << int(m.code);
            EXPECT_EQ(g->width, m.width) << int(m.code);
            EXPECT_EQ(g->height, m.height) << int(m.code);
            EXPECT_EQ(g->xadvance, m.advance) << int(m.code);
            EXPECT_EQ(g->xoffset, m.xoffset) << int(m.code);
            EXPECT_EQ(g->yoffset, m.yoffset) << int(m.code);
        }
    }
}

}  // namespace
}  // namespace assets
