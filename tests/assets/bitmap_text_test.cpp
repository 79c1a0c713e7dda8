#include "assets/bitmap_text.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "assets/assets.h"
#include "assets/font_descriptor.h"
#include "engine/clock.h"
#include "engine/files.h"
#include "engine/renderer.h"
#include "engine/stage.h"

namespace assets {
namespace {

const std::filesystem::path kFixtures = TUMBLET_FIXTURES_DIR;
const std::filesystem::path kRes = TUMBLET_RES_DIR;

// The fixture font "tiny" (line height 12): space advances 5; "A" 6x8 at (+1, 2), advance 7;
// "B" 5x10 at (0, 1), advance 6; "g" 5x9 at (-1, 5), advance 6; "é" 6x10 at (0, 0), advance 7;
// "€" 6x8 at (0, 2), advance 7. Kerning: A then B -2, B then A +1.
class BitmapTextTest : public ::testing::Test {
  protected:
    BitmapText& make(std::string_view text) { return *stage.root().add<BitmapText>(font, text); }
    static std::vector<float> xs(const BitmapText& t) {
        std::vector<float> out;
        for (const auto& g : t.glyphs()) out.push_back(g.x);
        return out;
    }

    std::shared_ptr<const FontDescriptor> font = FontDescriptor::loadFiles(
        kFixtures / "fonts" / "tiny.json", kFixtures / "fonts" / "tiny.png", "fixtures.tiny");
    engine::Clock clock;
    engine::Stage stage{clock};
};

TEST_F(BitmapTextTest, LayoutRules) {
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* text;
        float width, height;
        std::vector<float> glyphX;  // left edges, from the bounds' left
    };
    const Case cases[] = {
        {"A", 7, 10, {1}},         // pen to 7; top of the line down to 2 + 8
        {"AB", 11, 11, {1, 5}},    // B kerned 2 left: pen 7 - 2
        {"BA", 14, 11, {0, 8}},    // B then A: 1 right
        {"AxB", 11, 11, {1, 5}},   // unmapped: no picture, no room, kerning still pairs A, B
        {"A A", 19, 10, {1, 13}},  // the space draws nothing and advances 5
        {" ", 5, 0, {}},           // advance only: no height
        {"", 0, 0, {}},            // nothing at all
        {"g", 7, 14, {0}},         // a glyph left of the pen widens the bounds leftwards
        {"\xC3\xA9\xE2\x82\xAC", 14, 10, {0, 7}},  // UTF-8: two-byte and three-byte characters
        {"A\xFF\xC3"
         "B",
         11,
         11,
         {1, 5}},                   // broken UTF-8 is skipped like any unmapped one
        {"A\nB", 7, 23, {1, 0}},    // second line 12 lower: 12 + 1 + 10
        {"A\n\nA", 7, 34, {1, 1}},  // an empty line still takes its height
        {"B\nA", 7, 22, {0, 1}},    // no kerning across a line feed
    };
    for (const Case& c : cases) {
        BitmapText& t = make(c.text);
        EXPECT_FLOAT_EQ(t.width(), c.width) << c.text;
        EXPECT_FLOAT_EQ(t.height(), c.height) << c.text;
        EXPECT_EQ(xs(t), c.glyphX) << c.text;
    }
}

TEST_F(BitmapTextTest, GlyphsComeFromTheirFramesAtTheirOffsets) {
    ASSERT_NE(font, nullptr);
    BitmapText& t = make("AB\ng");
    ASSERT_EQ(t.glyphs().size(), 3u);
    const auto& b = t.glyphs()[1];
    EXPECT_EQ(b.frame, 3);  // B is the third glyph of the descriptor
    EXPECT_FLOAT_EQ(b.y, 1);
    EXPECT_FLOAT_EQ(b.width, 5);
    EXPECT_FLOAT_EQ(b.height, 10);
    const auto& g = t.glyphs()[2];
    EXPECT_FLOAT_EQ(g.x, 0);  // the g's -1 offset sets the left edge
    EXPECT_FLOAT_EQ(g.y, 12 + 5);
    EXPECT_FLOAT_EQ(t.glyphs()[0].x, 2);
}

TEST_F(BitmapTextTest, AlignmentMovesShorterLines) {
    ASSERT_NE(font, nullptr);
    struct Case {
        engine::TextAlign align;
        float secondLineX;  // "A" under "BAB": lines 7 and 18 wide
    };
    const Case cases[] = {
        {engine::TextAlign::left, 1},
        {engine::TextAlign::center, 6.5f},
        {engine::TextAlign::right, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.align));
        BitmapText& t = make("BAB\nA");
        EXPECT_EQ(t.align(), engine::TextAlign::left);  // until told otherwise
        t.setAlign(c.align);
        EXPECT_FLOAT_EQ(t.glyphs()[3].x, c.secondLineX);
        EXPECT_FLOAT_EQ(t.width(), 18);
        t.setText("A\nBAB");  // the alignment stays with new text
        EXPECT_EQ(t.align(), c.align);
        EXPECT_FLOAT_EQ(t.glyphs()[0].x, c.secondLineX);
    }
}

TEST_F(BitmapTextTest, AnchorPlacesTheBoundsAndSetTextRelaysAtOnce) {
    ASSERT_NE(font, nullptr);
    BitmapText& t = make("AB");
    t.setPosition(100, 50);
    t.setScale(2, 2);
    engine::Bounds b = t.contentBounds();  // centre by default
    EXPECT_FLOAT_EQ(b.xMin, 100 - 11);
    EXPECT_FLOAT_EQ(b.xMax, 100 + 11);
    EXPECT_FLOAT_EQ(b.yMin, 50 - 11);
    EXPECT_FLOAT_EQ(b.yMax, 50 + 11);

    t.setAnchor(0, 1);
    t.setText("ABBA");  // 7 - 2 + 6 + 6 + 1 + 7 = 25 wide
    EXPECT_FLOAT_EQ(t.width(), 25);
    EXPECT_FLOAT_EQ(t.xScale(), 2);
    b = t.contentBounds();
    EXPECT_FLOAT_EQ(b.xMin, 100);
    EXPECT_FLOAT_EQ(b.xMax, 100 + 50);
    EXPECT_FLOAT_EQ(b.yMax, 50);
    EXPECT_FLOAT_EQ(b.yMin, 50 - 22);

    t.setWidth(500);  // a text's size is its text's
    EXPECT_FLOAT_EQ(t.width(), 25);
}

TEST_F(BitmapTextTest, DescribesItsTextAndFont) {
    ASSERT_NE(font, nullptr);
    BitmapText& t = make("AB");
    nlohmann::json out;
    t.describe(out);
    EXPECT_STREQ(t.typeName(), "bitmaptext");
    EXPECT_EQ(out["text"], "AB");
    EXPECT_EQ(out["font"], "fixtures.tiny");
}

TEST_F(BitmapTextTest, DrawsEachGlyphAsAQuadOfItsPicture) {
    ASSERT_NE(font, nullptr);
    // A white "A" on black, three times its size, its bounds' top-left at (10, 10).
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 60, 60, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(target, nullptr);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    BitmapText& t = make("A");
    t.setAnchor(0, 0);
    t.setPosition(10, 10);
    t.setScale(3, 3);
    {
        engine::RenderList list(renderer);
        list.reset(engine::Affine{});
        t.draw(list, t.contentTransform(), 1);
        list.flush();
    }
    auto pixel = [&](int x, int y) {
        Uint8 r, g, b, a;
        const auto* row = static_cast<const Uint8*>(target->pixels) + y * target->pitch;
        SDL_GetRGBA(reinterpret_cast<const Uint32*>(row)[x], target->format, &r, &g, &b, &a);
        return r;
    };
    // The picture spans x 10 + 3 .. 10 + 21 and y 10 + 6 .. 10 + 30 (offsets 1 and 2, 6 x 8).
    EXPECT_EQ(pixel(20, 25), 255);
    EXPECT_EQ(pixel(11, 25), 0);  // the glyph's x offset is empty
    EXPECT_EQ(pixel(20, 13), 0);  // above the picture, inside the line
    EXPECT_EQ(pixel(20, 45), 0);
    font->sheet()->releaseTexture();  // before its renderer goes
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
}

class RealFontTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kRes / "fonts" / "artifikaCurrentscore.json"))
            GTEST_SKIP() << "no generated fonts under " << kRes;
    }
    engine::Files files{"/nonexistent", "/nonexistent", kRes};
    Assets assets{files};
    engine::Clock clock;
    engine::Stage stage{clock};
};

TEST_F(RealFontTest, ScoreScaledToItsHeightKeepsTheScaleAndWidens) {
    BitmapText* score = assets.text(stage.root(), "fonts.artifikaCurrentscore", "0");
    ASSERT_NE(score, nullptr);
    EXPECT_FLOAT_EQ(score->height(), 74);  // y offset 16 + digit height 58
    const float k = 42 / score->height();
    score->setScale(k, k);
    EXPECT_FLOAT_EQ(score->contentBounds().height(), 42);
    const float narrow = score->contentBounds().width();
    score->setText("12,345");
    EXPECT_FLOAT_EQ(score->xScale(), k);
    EXPECT_FLOAT_EQ(score->yScale(), k);
    EXPECT_GT(score->contentBounds().width(), 3 * narrow);
    EXPECT_FLOAT_EQ(score->height(), 82);  // the comma hangs lower than the digits
}

TEST_F(RealFontTest, SpaceAdvancesSeventeenAndLettersTakeNoRoom) {
    BitmapText* t = assets.text(stage.root(), "fonts.artifikaCurrentscore", "0 0");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->glyphs().size(), 2u);
    EXPECT_FLOAT_EQ(t->glyphs()[1].x - t->glyphs()[0].x, 41 + 17);

    BitmapText* plain = assets.text(stage.root(), "fonts.vanillaNumber", "12");
    BitmapText* lettered = assets.text(stage.root(), "fonts.vanillaNumber", "1a2");
    ASSERT_TRUE(plain && lettered);
    EXPECT_FLOAT_EQ(lettered->width(), plain->width());
    ASSERT_EQ(lettered->glyphs().size(), 2u);
    EXPECT_FLOAT_EQ(lettered->glyphs()[1].x, plain->glyphs()[1].x);
}

TEST_F(RealFontTest, CommaAfterASevenIsKernedThreeLeft) {
    auto font = assets.font("fonts.amaranthNumber");
    ASSERT_NE(font, nullptr);
    const Glyph* comma = font->glyph(U',');
    ASSERT_NE(comma, nullptr);
    struct Case {
        const char* text;
        char32_t first;
        int kerning;
    };
    for (const Case& c : {Case{"7,", U'7', -3}, Case{"1,", U'1', 0}}) {
        BitmapText* t = assets.text(stage.root(), "fonts.amaranthNumber", c.text);
        ASSERT_NE(t, nullptr);
        ASSERT_EQ(t->glyphs().size(), 2u) << c.text;
        const Glyph* first = font->glyph(c.first);
        const float gap = t->glyphs()[1].x - t->glyphs()[0].x;
        EXPECT_FLOAT_EQ(gap, first->xadvance + c.kerning + comma->xoffset - first->xoffset)
            << c.text;
    }
}

}  // namespace
}  // namespace assets
