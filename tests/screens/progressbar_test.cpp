/*
 * Checks a progress bar made of a frame and red, yellow and green segments that fill one after the
 * other from the left. Each test sets a value and reads the lengths straight from the segments,
 * without running frames, so changes must take effect at once. The value reported back is kept
 * apart from what is drawn: the drawing is limited to the range 0 to 1, the value is not.
 */
#include "screens/progressbar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/clock.h"
#include "engine/stage.h"

namespace {

constexpr float kWidth = 300, kHeight = 20;

// The stage's root holds the bar, so the fixture keeps a plain pointer. The clock is declared
// first because the stage is built on it.
struct BarFixture : ::testing::Test {
    engine::Clock clock;
    engine::Stage stage{clock};
    screens::ProgressBar* bar = stage.root().add<screens::ProgressBar>(kWidth, kHeight);
};

// A segment as drawn: its length, or -1 when it is hidden.
float shown(const engine::Rect& segment) {
    // The -1 tells a hidden segment from a visible one of length 0, which is how red looks at
    // progress 0.
    return segment.visible() ? segment.width() : -1;
}

TEST_F(BarFixture, ANewBarShowsFullAndReportsOne) {
    EXPECT_EQ(bar->getProgress(), 1);
    // The width of 300 is shared out as two fifths, two fifths and one fifth: 120, 120 and 60.
    EXPECT_FLOAT_EQ(shown(bar->red()), 120);
    EXPECT_FLOAT_EQ(shown(bar->yellow()), 120);
    EXPECT_FLOAT_EQ(shown(bar->green()), 60);
}

TEST_F(BarFixture, LaysOutAFrameAndThreeSegmentsFromItsLeftEnd) {
    EXPECT_FLOAT_EQ(bar->frame().width(), kWidth);
    // The frame is a fifth taller than the segments: 24 against 20.
    EXPECT_FLOAT_EQ(bar->frame().height(), kHeight * 1.2f);
    const engine::Bounds frame = bar->frame().contentBounds();
    EXPECT_FLOAT_EQ(frame.xMin, 0);
    const float starts[3] = {0, 120, 240};
    const engine::Rect* segments[3] = {&bar->red(), &bar->yellow(), &bar->green()};
    for (int i = 0; i < 3; ++i) {
        const engine::Bounds b = segments[i]->contentBounds();
        EXPECT_FLOAT_EQ(b.xMin, starts[i]) << i;
        EXPECT_FLOAT_EQ(b.yMin, -kHeight / 2) << i;
        EXPECT_FLOAT_EQ(b.yMax, kHeight / 2) << i;
    }
    const engine::Color red = bar->red().fill(), yellow = bar->yellow().fill(),
                        green = bar->green().fill();
    // Colour channels run from 0 to 1; 237 of 255, for example, is 0.9294.
    EXPECT_NEAR(red.r, 0.9294, 1e-4);
    EXPECT_NEAR(red.g, 0.1059, 1e-4);
    EXPECT_NEAR(red.b, 0.1961, 1e-4);
    EXPECT_NEAR(yellow.g, 0.9137, 1e-4);
    EXPECT_NEAR(yellow.b, 0.3725, 1e-4);
    EXPECT_NEAR(green.r, 0.5843, 1e-4);
    EXPECT_NEAR(green.g, 0.7922, 1e-4);
    EXPECT_NEAR(green.b, 0.3294, 1e-4);
}

TEST_F(BarFixture, FillsTheSegmentsOneAfterTheOtherAndKeepsTheValueUnclamped) {
    struct Case {
        double value;
        float red, yellow, green;  // lengths, -1 hidden
    };
    // Progress times 300 is the filled length: 0.9 gives 270, so red and yellow take 120 each and
    // green 30. At exactly 0.4 yellow stays hidden, while 0.40001 shows it 0.003 long.
    const Case cases[] = {
        {0, 0, -1, -1},      {0.2, 60, -1, -1},          {0.4, 120, -1, -1}, {0.6, 120, 60, -1},
        {0.8, 120, 120, -1}, {0.9, 120, 120, 30},        {1, 120, 120, 60},  {-0.5, 0, -1, -1},
        {1.7, 120, 120, 60}, {0.40001, 120, 0.003f, -1},
    };
    for (const Case& c : cases) {
        bar->setProgress(c.value);
        EXPECT_EQ(bar->getProgress(), c.value);
        EXPECT_NEAR(shown(bar->red()), c.red, 1e-3) << c.value;
        EXPECT_NEAR(shown(bar->yellow()), c.yellow, 1e-3) << c.value;
        EXPECT_NEAR(shown(bar->green()), c.green, 1e-3) << c.value;
        // A segment drawn anew keeps its left end.
        EXPECT_FLOAT_EQ(bar->yellow().contentBounds().xMin, 120) << c.value;
    }
}

TEST_F(BarFixture, ANonNumberShowsWhatZeroShows) {
    bar->setProgress(std::numeric_limits<double>::quiet_NaN());
    // NaN never equals itself, so the stored value is tested with isnan.
    EXPECT_TRUE(std::isnan(bar->getProgress()));
    EXPECT_FLOAT_EQ(shown(bar->red()), 0);
    EXPECT_EQ(shown(bar->yellow()), -1);
    EXPECT_EQ(shown(bar->green()), -1);
}

TEST_F(BarFixture, DestroyRemovesTheBar) {
    bar->destroy();
    EXPECT_TRUE(bar->isRemoved());
    // The root lets go of the bar at once, with no frame needed in between.
    EXPECT_EQ(stage.root().numChildren(), 0);
}

}  // namespace
