#include "engine/renderer.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/clock.h"
#include "engine/display.h"
#include "engine/font_cache.h"
#include "engine/stage.h"
#include "engine/worker.h"

namespace engine {
namespace {

// Channels run from 0 to 255 and alpha is dropped. They are ints because a Uint8 would be streamed
// as a character in failure messages.
struct Pixel {
    int r, g, b;
};

std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// A sheet of pixels painted by a function of (x, y).
template <class Paint>
std::shared_ptr<ImageSheet> paintedSheet(int w, int h, std::vector<SheetFrame> frames,
                                         Paint paint) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            SDL_Color c = paint(x, y);
            // The pitch is in bytes and may include padding, so rows are found through it and not
            // through the width. Dividing by 4 turns it into Uint32 steps: with a pitch of 80, row
            // 3 starts 60 pixels in.
            auto* row = static_cast<Uint32*>(s->pixels) + y * s->pitch / 4;
            row[x] = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
        }
    return ImageSheet::fromSurface(s, "painted.png", std::move(frames));
}

class RendererTest : public ::testing::Test {
  protected:
    // A failed ASSERT in SetUp keeps the test body from running, so tests can use the renderer
    // without checking it. At 540 x 960 one stage unit is one pixel, which lets tests place and
    // sample with the same numbers.
    void SetUp() override {
        renderer = Renderer::createHeadless(540, 960);
        ASSERT_NE(renderer, nullptr);
    }

    // Reads one pixel of the last rendered picture in window pixels, not stage units; the two
    // differ once the stage is scaled. The value is read and unpacked with the same pixel format,
    // so the channels come out in the right order on any byte order.
    Pixel at(int x, int y) {
        Uint32 value = 0;
        SDL_Rect r{x, y, 1, 1};
        SDL_RenderReadPixels(renderer->sdl(), &r, SDL_PIXELFORMAT_RGBA32, &value, 4);
        Uint8 red, green, blue, alpha;
        SDL_PixelFormat* f = SDL_AllocFormat(SDL_PIXELFORMAT_RGBA32);
        SDL_GetRGBA(value, f, &red, &green, &blue, &alpha);
        SDL_FreeFormat(f);
        return {red, green, blue};
    }
    // The slack of 2 absorbs rounding in blending. The trace adds the whole colour to a failure,
    // since each EXPECT_NEAR shows one channel only.
    void expectPixel(int x, int y, Pixel want, int slack = 2) {
        Pixel p = at(x, y);
        SCOPED_TRACE(testing::Message() << "pixel " << x << "," << y << " is " << p);
        EXPECT_NEAR(p.r, want.r, slack);
        EXPECT_NEAR(p.g, want.g, slack);
        EXPECT_NEAR(p.b, want.b, slack);
    }
    // Anchoring at (0, 0) makes x and y the top left corner, so the rect covers x to x + w and y
    // to y + h in the parent's coordinates.
    Rect* rect(Group& parent, float x, float y, float w, float h, Color fill) {
        Rect* r = parent.add<Rect>(w, h);
        r->setAnchor(0, 0);
        r->setPosition(x, y);
        r->setFill(fill);
        return r;
    }

    // The order of these members matters: the stage is built from the clock, and the renderer,
    // being last, is destroyed before the stage and the nodes it drew.
    Clock clock;
    Stage stage{clock};
    std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererTest, DrawsRectsWithAlphaTintAndOrder) {
    Group& root = stage.root();
    rect(root, 10, 10, 100, 100, {1, 0, 0, 1});
    rect(root, 60, 60, 100, 100, {0, 1, 0, 1});  // over the red one
    rect(root, 200, 10, 50, 50, {0, 0, 1, 1})->setVisible(false);
    Group* faded = root.newGroup();
    faded->setAlpha(0.5f);
    rect(*faded, 300, 10, 50, 50, {1, 1, 1, 1})->setAlpha(0.5f);  // a quarter white
    rect(root, 400, 10, 50, 50, {1, 1, 1, 1})->setTint({1, 1, 0, 1});
    rect(stage.overlay(), 0, 900, 20, 20, {0, 0, 1, 1});
    rect(root, 0, 900, 40, 40, {1, 0, 0, 1});  // under the overlay
    Rect* stroked = rect(root, 100, 300, 100, 100, {0, 0, 0, 0});
    // The stroke is centred on the edge, so a width of 4 covers x 98 to 102 on the left side.
    stroked->setStroke({1, 1, 1, 1}, 4);

    renderer->render(stage);
    expectPixel(20, 20, {255, 0, 0});
    expectPixel(100, 100, {0, 255, 0});
    expectPixel(220, 20, {0, 0, 0});
    // The group's alpha multiplies the child's: 0.5 x 0.5 x 255 is 63.75 over the black
    // background.
    expectPixel(320, 20, {64, 64, 64});
    // The tint multiplies channel by channel, so white loses its blue and turns yellow.
    expectPixel(420, 20, {255, 255, 0});
    // Both the overlay's blue and the root's red cover this pixel. The red was added later, so
    // blue here shows that the overlay is drawn after the whole root and not in order of creation.
    expectPixel(10, 910, {0, 0, 255});
    expectPixel(30, 930, {255, 0, 0});
    expectPixel(100, 350, {255, 255, 255});  // on the edge
    expectPixel(150, 350, {0, 0, 0});        // the fill is transparent
    expectPixel(96, 350, {0, 0, 0});         // beyond half the stroke
}

TEST_F(RendererTest, ClipGroupsCutTheirChildrenToTheirWindowNestedOrNot) {
    auto* outer = stage.root().add<ClipGroup>(200.f, 100.f);
    // The window covers x 100 to 300 and y 100 to 200 on the stage.
    outer->setPosition(100, 100);
    // Reaches past the window on every side, so the edges seen in the picture come from the clip
    // and not from the rect.
    rect(*outer, -50, -50, 400, 400, {1, 0, 0, 1});
    auto* inner = outer->add<ClipGroup>(100.f, 300.f);  // sticks out below the outer window
    // Positions add up through the parents: this window starts at (250, 150) on the stage and
    // would reach (350, 450). Cut by the outer one, only x 250 to 300 and y 150 to 200 remain.
    inner->setPosition(150, 50);
    rect(*inner, 0, 0, 300, 300, {0, 0, 1, 1});
    rect(stage.root(), 0, 500, 20, 20, {0, 1, 0, 1});  // after the groups: no clip left

    renderer->render(stage);
    expectPixel(150, 150, {255, 0, 0});
    expectPixel(95, 150, {0, 0, 0});
    expectPixel(150, 205, {0, 0, 0});
    expectPixel(260, 170, {0, 0, 255});
    expectPixel(260, 205, {0, 0, 0});  // inside the inner window, outside the outer one
    // Also inside the inner window, but past the outer one's right side at 300.
    expectPixel(305, 170, {0, 0, 0});
    expectPixel(10, 510, {0, 255, 0});
}

TEST_F(RendererTest, DrawsImagesWithTrimmedFramesInPlace) {
    // Left half red, right half blue; frame 2 is the blue half trimmed out of a 10 x 20 picture.
    auto sheet = paintedSheet(
        20, 10,
        [] {
            SheetFrame red, blue;
            red.width = 10, red.height = 10;
            // Only 10 x 5 pixels are stored in the sheet. The source fields below put them back
            // into the untrimmed picture, at rows 10 to 14 of 20.
            blue.x = 10, blue.width = 10, blue.height = 5;
            blue.trimmed = true;
            blue.sourceY = 10, blue.sourceWidth = 10, blue.sourceHeight = 20;
            return std::vector<SheetFrame>{red, blue};
        }(),
        [](int x, int) {
            return x < 10 ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 0, 255, 255};
        });
    Group& root = stage.root();
    // Frame numbers start at 1. The given size stretches the 10 x 10 frame to 40 x 40, so it
    // covers 10 to 50 both ways.
    Image* plain = root.add<Image>(sheet, 1, 40.0f, 40.0f);
    plain->setAnchor(0, 0);
    plain->setPosition(10, 10);
    Image* trimmed = root.add<Image>(sheet, 2);
    trimmed->setAnchor(0, 0);
    trimmed->setPosition(100, 0);
    // A trimmed image reports the size of its untrimmed picture, not the 5 rows stored in the
    // sheet.
    EXPECT_FLOAT_EQ(trimmed->height(), 20);
    // Twice the source size of 10 x 20, so the trimmed offset must scale as well: the blue rows 10
    // to 15 land on y 20 to 30.
    Image* doubled = root.add<Image>(sheet, 2, 20.0f, 40.0f);
    doubled->setAnchor(0, 0);
    doubled->setPosition(200, 0);
    // Keeps the default anchor, so it turns and scales about its centre at (300, 300). The 10 x 10
    // frame becomes a 40 x 40 square standing on its corner.
    Image* turned = root.add<Image>(sheet, 1);
    turned->setPosition(300, 300);
    turned->setRotation(45);
    turned->setScale(4, 4);

    renderer->render(stage);
    expectPixel(12, 12, {255, 0, 0});
    expectPixel(48, 48, {255, 0, 0});
    expectPixel(52, 30, {0, 0, 0});
    expectPixel(105, 5, {0, 0, 0});  // the trimmed-away top
    expectPixel(105, 12, {0, 0, 255});
    expectPixel(105, 17, {0, 0, 0});
    expectPixel(210, 15, {0, 0, 0});
    expectPixel(210, 25, {0, 0, 255});
    expectPixel(210, 31, {0, 0, 0});
    expectPixel(300, 300, {255, 0, 0});
    expectPixel(300, 325, {255, 0, 0});  // the corner turned down: half the diagonal is 28
    expectPixel(318, 300, {255, 0, 0});
    // Without the rotation this pixel would be red, as the upright square reaches 320 both ways.
    // Turned, the square ends where the two distances from the centre add up to 28, and here they
    // add up to 36.
    expectPixel(318, 318, {0, 0, 0});
    // Four images of one sheet make one call; a solid between them splits the run.
    EXPECT_EQ(renderer->lastDrawCalls(), 1u);
    // Nodes are drawn in the order added, so the frame is now four images, a solid and one more
    // image: three runs.
    rect(root, 0, 0, 1, 1, {1, 1, 1, 1});
    root.add<Image>(sheet, 1);
    renderer->render(stage);
    EXPECT_EQ(renderer->lastDrawCalls(), 3u);
    // One texture at 4 bytes a pixel serves all the images of the sheet.
    EXPECT_EQ(sheet->textureBytes(), 20u * 10 * 4);
}

TEST_F(RendererTest, LetterboxPlacesContentAndDrawsInTheBars) {
    renderer = Renderer::createHeadless(120, 192);
    // The height sets the scale, 192 / 960, and 120 / 0.2 gives the visible width. The 60 units
    // beyond 540 are split between two bars, so a stage x lands on pixel (x + 30) * 0.2: the
    // content spans 6 to 114.
    stage.setWindowSize(120, 192);                      // scale 0.2, visible 600 wide, origin x -30
    rect(stage.root(), -30, 0, 30, 960, {0, 1, 0, 1});  // the left bar
    rect(stage.root(), 0, 0, 540, 960, {1, 0, 0, 1});
    // Lands on pixels 60 to 70 across and 96 to 106 down, which the last two samples straddle at
    // the left edge.
    rect(stage.root(), 270, 480, 50, 50, {0, 0, 1, 1});
    renderer->render(stage);
    expectPixel(3, 100, {0, 255, 0});
    expectPixel(8, 100, {255, 0, 0});
    // The right bar, where nothing was drawn, keeps the background.
    expectPixel(117, 100, {0, 0, 0});
    expectPixel(62, 98, {0, 0, 255});
    expectPixel(58, 98, {255, 0, 0});
}

TEST_F(RendererTest, SavesThePngItDrew) {
    rect(stage.root(), 0, 0, 540, 960, {0, 0.5f, 1, 1});
    renderer->render(stage);
    auto path = std::filesystem::temp_directory_path() / "tumblet_renderer_test.png";
    ASSERT_TRUE(renderer->savePng(path.string()));
    auto loaded = ImageSheet::load(path.string(), "shot", {});
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->imageWidth(), 540);
    EXPECT_EQ(loaded->imageHeight(), 960);
    std::filesystem::remove(path);
    // Paths that cannot be written or read are reported through the return value, false or null.
    EXPECT_FALSE(renderer->savePng("/nonexistent-dir/x.png"));
    EXPECT_EQ(ImageSheet::load("/nonexistent-dir/missing.png", "missing", {}), nullptr);
}

// The windowed path on SDL's offscreen video driver: the shot is read back from the renderer.
TEST_F(RendererTest, WindowedRendererSavesWhatItPresented) {
    // SDL picks its video driver when the subsystem starts, so the hint below would have no effect
    // on one already running.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video already started with another driver";
    // The software renderer on a plain framebuffer keeps GL drivers (and the memory they never
    // give back) out of the test.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // The driver has been chosen by now, so the hint can go before it affects later tests.
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!started) GTEST_SKIP() << SDL_GetError();
    {
        // The render hints are read while the renderer is created, so they are reset only after
        // this call. The enclosing block destroys the window and renderer before the video
        // subsystem is shut down.
        auto windowed = Renderer::createWindowed(108, 192, "test");
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        ASSERT_NE(windowed, nullptr);
        EXPECT_TRUE(windowed->windowed());
        stage.setWindowSize(windowed->width(), windowed->height());
        // At 108 x 192 the scale is 0.2, so 270 units fill the left 54 pixels and leave the right
        // half black.
        rect(stage.root(), 0, 0, 270, 960, {1, 0, 0, 1});
        windowed->render(stage);
        auto path = std::filesystem::temp_directory_path() / "tumblet_windowed_test.png";
        ASSERT_TRUE(windowed->savePng(path.string()));
        auto shot = ImageSheet::load(path.string(), "shot", {});
        std::filesystem::remove(path);
        ASSERT_NE(shot, nullptr);
        ASSERT_EQ(shot->imageWidth(), 108);
        auto* pixels = static_cast<Uint8*>(shot->surface()->pixels);
        // Row 100, at 4 bytes a pixel with red first: column 10 lies in the red half and column
        // 100 in the empty one.
        const Uint8* left = pixels + 100 * shot->surface()->pitch + 10 * 4;
        const Uint8* right = pixels + 100 * shot->surface()->pitch + 100 * 4;
        EXPECT_EQ((std::vector<int>{left[0], left[1], left[2]}), (std::vector<int>{255, 0, 0}));
        EXPECT_EQ((std::vector<int>{right[0], right[1], right[2]}), (std::vector<int>{0, 0, 0}));
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(RendererTest, TexturesAreReleasedWithTheirRenderer) {
    auto sheet = paintedSheet(4, 4, {}, [](int, int) { return SDL_Color{255, 255, 255, 255}; });
    EXPECT_EQ(sheet->frameCount(), 1);  // no frames given: the whole image
    stage.root().add<Image>(sheet, 1);
    renderer->render(stage);
    // 4 x 4 pixels at 4 bytes each, counted once the sheet has been drawn.
    EXPECT_EQ(sheet->textureBytes(), 64u);
    // The sheet outlives its renderer here and must let go of the texture, while keeping the
    // pixels from which the next renderer gets a new one.
    renderer.reset();
    EXPECT_EQ(sheet->textureBytes(), 0u);
    renderer = Renderer::createHeadless(540, 960);
    renderer->render(stage);
    EXPECT_TRUE(sheet->hasTextureFor(renderer->sdl()));
}

// A file's pixels go once uploaded and come back from the file when a texture is made anew;
// pixels given in memory stay.
TEST_F(RendererTest, AFilesPixelsGoWithTheUploadAndComeBackForANewRenderer) {
    auto painted = paintedSheet(20, 10, {}, [](int x, int) {
        return x < 10 ? SDL_Color{0, 255, 0, 255} : SDL_Color{255, 255, 255, 255};
    });
    const std::string path =
        (std::filesystem::temp_directory_path() / "tumblet_reload_test.bmp").string();
    ASSERT_EQ(SDL_SaveBMP(painted->surface(), path.c_str()), 0);
    auto loaded = ImageSheet::load(path, "reload.bmp", {});
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->surface(), nullptr);

    for (auto& [sheet, y] : {std::pair{loaded, 40.0f}, std::pair{painted, 100.0f}}) {
        Image* image = stage.root().add<Image>(sheet, 1);
        image->setAnchor(0, 0);
        image->setPosition(40, y);
        image->setScale(2, 2);
    }
    renderer->render(stage);
    EXPECT_EQ(loaded->surface(), nullptr);
    EXPECT_NE(painted->surface(), nullptr);
    EXPECT_EQ(loaded->imageWidth(), 20);
    EXPECT_EQ(loaded->textureBytes(), 20u * 10 * 4);
    expectPixel(45, 45, {0, 255, 0});
    expectPixel(75, 45, {255, 255, 255});

    // A headless resize makes a new renderer, whose textures are made again.
    ASSERT_TRUE(renderer->resizeHeadless(270, 480));
    ASSERT_TRUE(renderer->resizeHeadless(540, 960));
    renderer->render(stage);
    EXPECT_TRUE(loaded->hasTextureFor(renderer->sdl()));
    EXPECT_EQ(loaded->surface(), nullptr);
    expectPixel(45, 45, {0, 255, 0});
    expectPixel(75, 45, {255, 255, 255});
    expectPixel(75, 105, {255, 255, 255});
    std::filesystem::remove(path);
}

// A picture taller than one band of the upload (PNG, and BMP through SDL_image) lands with
// every band in its rows, the rows where one band meets the next included.
TEST_F(RendererTest, AFilesPictureGoesUpBandByBandIntoItsOwnRows) {
    constexpr int kWidth = 300, kHeight = 900;  // 1,200 bytes a row: about 218 rows a band
    auto shade = [](int y) { return static_cast<Uint8>(y * 255 / (kHeight - 1)); };
    auto painted = paintedSheet(kWidth, kHeight, {}, [&](int x, int y) {
        return SDL_Color{shade(y), static_cast<Uint8>(x < kWidth / 2 ? 255 : 0), 40, 255};
    });
    const auto dir = std::filesystem::temp_directory_path();
    for (const char* kind : {"png", "bmp"}) {
        SCOPED_TRACE(kind);
        const std::string path = (dir / (std::string("tumblet_bands_test.") + kind)).string();
        ASSERT_EQ(kind == std::string("png") ? IMG_SavePNG(painted->surface(), path.c_str())
                                             : SDL_SaveBMP(painted->surface(), path.c_str()),
                  0);
        auto loaded = ImageSheet::load(path, "bands", {});
        ASSERT_NE(loaded, nullptr);
        Image* image = stage.root().add<Image>(loaded, 1);
        image->setAnchor(0, 0);
        image->setPosition(0, 0);
        renderer->render(stage);
        EXPECT_EQ(loaded->surface(), nullptr);
        for (int y : {0, 1, 217, 218, 219, 436, 437, 450, 654, 655, 898, 899})
            for (int x : {10, kWidth - 10})
                expectPixel(x, y, {shade(y), x < kWidth / 2 ? 255 : 0, 40}, 0);
        image->removeSelf();
        stage.collectGarbage();
        std::filesystem::remove(path);
    }
}

// A big PNG streamed: its bands decoded on the worker go into the texture as advance() takes
// them, the rows where bands meet included; a texture lost half way is made anew from the file;
// a file cut short leaves the sheet broken, showing nothing.
TEST_F(RendererTest, AStreamedPictureComesInBandByBand) {
    constexpr int kWidth = 1100, kHeight = 1000;  // 4.2 MiB decoded: streamed, in nine bands
    auto shade = [](int y) { return static_cast<Uint8>(y * 255 / (kHeight - 1)); };
    // Noise on the right, so that the file is long enough to be cut in its pixels.
    auto painted = paintedSheet(kWidth, kHeight, {}, [&](int x, int y) {
        const auto noise = static_cast<Uint8>((x * 7919 + y * 104729) * 2654435761u >> 24);
        return SDL_Color{shade(y), static_cast<Uint8>(x < kWidth / 2 ? 255 : 0),
                         static_cast<Uint8>(x < 800 ? 40 : noise), 255};
    });
    const auto path = std::filesystem::temp_directory_path() / "tumblet_streamed_test.png";
    ASSERT_EQ(IMG_SavePNG(painted->surface(), path.c_str()), 0);
    Worker worker;
    for (const bool loseItHalfWay : {false, true}) {
        SCOPED_TRACE(loseItHalfWay ? "texture lost half way" : "straight");
        auto sheet = ImageSheet::streamed(path.string(), "streamed", {}, worker);
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->streaming());
        int frames = 0;
        while (sheet->streaming() && frames < 1000) {
            renderer->advance(*sheet);
            if (loseItHalfWay && frames == 1) {
                ASSERT_TRUE(renderer->resizeHeadless(270, 480));
                ASSERT_TRUE(renderer->resizeHeadless(540, 960));
            }
            ++frames;
            SDL_Delay(1);
        }
        EXPECT_FALSE(sheet->broken());
        Image* image = stage.root().add<Image>(sheet, 1);
        image->setAnchor(0, 0);
        image->setPosition(0, 0);
        renderer->render(stage);
        EXPECT_TRUE(sheet->hasTextureFor(renderer->sdl()));
        EXPECT_EQ(sheet->surface(), nullptr);
        // Its top left at its own size; the bands are 119 rows.
        for (int y : {0, 118, 119, 120, 237, 238, 500, 951, 952, 959})
            for (int x : {10, 530}) expectPixel(x, y, {shade(y), 255, 40}, 0);
        image->removeSelf();
        stage.collectGarbage();
    }

    // Cut in the middle of its pixels: the bands up to the cut come, then nothing shows.
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    auto cut = ImageSheet::streamed(path.string(), "cut", {}, worker);
    ASSERT_NE(cut, nullptr);
    for (int frames = 0; cut->streaming() && frames < 1000; ++frames) {
        renderer->advance(*cut);
        SDL_Delay(1);
    }
    EXPECT_TRUE(cut->broken());
    EXPECT_EQ(cut->texture(renderer->sdl()), nullptr);
    std::filesystem::remove(path);
}

TEST_F(RendererTest, SharingSheetsDrawTheirOwnFramesWithTheOneTexture) {
    // Left half red, right half blue; the sharing sheet's only frame is the blue half.
    auto source = paintedSheet(20, 10, {}, [](int x, int) {
        return x < 10 ? SDL_Color{255, 0, 0, 255} : SDL_Color{0, 0, 255, 255};
    });
    SheetFrame blue;
    blue.x = 10, blue.width = 10, blue.height = 10;
    auto shared = ImageSheet::sharing(source, "shared.png", {blue});
    ASSERT_NE(shared, nullptr);
    // Without a source there is nothing to share, so no sheet is made.
    EXPECT_EQ(ImageSheet::sharing(nullptr, "none.png", {}), nullptr);
    EXPECT_EQ(shared->name(), "shared.png");
    EXPECT_EQ(shared->frameCount(), 1);
    EXPECT_EQ(shared->surface(), source->surface());
    EXPECT_EQ(shared->imageWidth(), 20);

    Image* left = stage.root().add<Image>(shared, 1, 40.0f, 40.0f);
    left->setAnchor(0, 0);
    renderer->render(stage);
    expectPixel(20, 20, {0, 0, 255});
    EXPECT_TRUE(source->hasTextureFor(renderer->sdl()));  // made once, for both
    SDL_Texture* made = source->texture(renderer->sdl());
    EXPECT_EQ(shared->texture(renderer->sdl()), made);
    // The bytes are those of the whole shared texture, although this sheet's frame covers only
    // half of it.
    EXPECT_EQ(shared->textureBytes(), 20u * 10 * 4);

    // The sheet that drew first goes; the texture stays with its pixels, and goes with the
    // renderer.
    left->removeSelf();
    // Collecting the removed image drops its reference to the sheet, which leaves the local
    // pointer as the last one.
    stage.collectGarbage();
    std::weak_ptr<ImageSheet> gone = shared;
    shared.reset();
    EXPECT_TRUE(gone.expired());
    EXPECT_TRUE(source->hasTextureFor(renderer->sdl()));
    renderer.reset();
    EXPECT_EQ(source->textureBytes(), 0u);
}

// ---- text ----

TEST_F(RendererTest, TextIsMeasuredByItsRenderedSize) {
    Group& root = stage.root();
    Text* one = root.add<Text>(TextOptions{.text = "Score"});
    // A text made without a size is expected to use this font, so SDL_ttf's own measure of the
    // same string gives the expected width.
    TTF_Font* font = stage.fonts().font(24, true);
    ASSERT_NE(font, nullptr);
    int w = 0, h = 0;
    TTF_SizeUTF8(font, "Score", &w, &h);
    EXPECT_FLOAT_EQ(one->width(), static_cast<float>(w));
    EXPECT_FLOAT_EQ(one->height(), static_cast<float>(TTF_FontHeight(font)));

    Text* two = root.add<Text>(TextOptions{.text = "Score\nBest"});
    // Line spacing need not equal the font height, hence the wide tolerance.
    EXPECT_NEAR(two->height(), 2 * one->height(), one->height() * 0.3);
    // The widest line sets the width, and "Best" is not wider than "Score".
    EXPECT_LT(two->width(), one->width() + 1);

    std::string long_text = "a line that is much too long for the narrow box it is given";
    Text* wrapped = root.add<Text>(TextOptions{.text = long_text, .wrapWidth = 150});
    EXPECT_LE(wrapped->width(), 150);
    EXPECT_GE(wrapped->height(), 3 * one->height());

    Text* big = root.add<Text>(TextOptions{.text = "Score", .fontSize = 48});
    // Glyph widths are rounded and hinted per size, so doubling the size need not double the width
    // exactly.
    EXPECT_GT(big->width(), 1.8f * one->width());

    // A new string is measured at once, with no render in between.
    one->setText("Score: 1,234");
    EXPECT_GT(one->width(), static_cast<float>(w));
    one->setText("");
    EXPECT_FLOAT_EQ(one->width(), 0);
}

TEST_F(RendererTest, TextIsDrawnInItsColour) {
    Text* t = stage.root().add<Text>(TextOptions{.text = "MMMM", .fontSize = 60});
    t->setColor({1, 0, 0, 1});
    t->setAnchor(0, 0);
    renderer->render(stage);
    int red = 0, other = 0;
    for (int y = 0; y < static_cast<int>(t->height()); y += 2)
        for (int x = 0; x < static_cast<int>(t->width()); x += 2) {
            Pixel p = at(x, y);
            // Smoothed glyph edges blend red with the black background: they are darker red and
            // fall in neither count. Any green or blue would mean that the colour was not applied.
            if (p.r > 200 && p.g < 10 && p.b < 10) ++red;
            if (p.g > 10 || p.b > 10) ++other;
        }
    EXPECT_GT(red, 50);
    EXPECT_EQ(other, 0);
}

}  // namespace
}  // namespace engine
