/*
 * Feeds small hand-written JSON files to the sheet and font loaders, and to Assets on top of them,
 * from a temporary folder laid out like the resources. Good input is checked field by field. Bad
 * input must give an empty result or a null pointer and a message on stderr that names the file.
 * Stderr is captured around the failing calls, and each capture has to be read before the next one
 * begins, as gtest allows only one at a time.
 */
#include "assets/descriptor_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "assets/assets.h"
#include "common/temp_dir.h"
#include "engine/clock.h"
#include "engine/files.h"
#include "engine/stage.h"

namespace assets {
namespace {

namespace fs = std::filesystem;

// A scratch resource folder, removed afterwards.
class LoaderTest : public ::testing::Test {
  protected:
    // The subfolders are made up front because opening an output stream does not create missing
    // directories.
    LoaderTest() {
        fs::create_directories(dir / "img");
        fs::create_directories(dir / "animations");
        fs::create_directories(dir / "fonts");
    }
    // Replaces any earlier file of the same name. The stream is a temporary, so it is flushed and
    // closed before the path is returned and the loader can read the whole file.
    fs::path write(const std::string& relative, const std::string& text) {
        std::ofstream(dir / relative, std::ios::binary) << text;
        return dir / relative;
    }

    test_util::TempDir temp_;
    // Refers into temp_, which must therefore be declared first.
    const fs::path& dir = temp_.path();
};

// The second frame is a trimmed one: 30 x 20 pixels stored, placed at (5, 10) inside a 40 x 50
// picture. frameIndex counts from 1, and the sequence leaves out its loop count.
constexpr const char* kGoodSheet = R"({
  "image": "s.png",
  "sheet": { "sheetContentWidth": 100, "sheetContentHeight": 50,
    "frames": [ { "x": 0, "y": 0, "width": 40, "height": 50 },
                { "x": 40, "y": 0, "width": 30, "height": 20,
                  "sourceX": 5, "sourceY": 10, "sourceWidth": 40, "sourceHeight": 50 } ] },
  "frameIndex": { "first": 1, "second": 2 },
  "sequences": [ { "name": "run", "start": 1, "count": 2, "time": 200 } ]
})";

TEST_F(LoaderTest, ReadsAPackedSheet) {
    // No s.png is written: loadSheet reads the description alone and does not need the picture.
    auto sheet = loadSheet(write("img/s.json", kGoodSheet));
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->image, "s.png");
    EXPECT_EQ(sheet->sheet.sheetContentWidth, 100);
    ASSERT_EQ(sheet->sheet.frames.size(), 2u);
    const engine::SheetFrame& trimmed = sheet->sheet.frames[1];
    EXPECT_TRUE(trimmed.trimmed);
    EXPECT_EQ(trimmed.shownWidth(), 40);
    EXPECT_EQ(trimmed.shownHeight(), 50);
    // The JSON frame has no name of its own. It comes from frameIndex, where "second" is 2 and so
    // means frames[1].
    EXPECT_EQ(trimmed.name, "second");
    EXPECT_FALSE(sheet->sheet.frames[0].trimmed);
    EXPECT_EQ(sheet->frameIndex.at("first"), 1);
    ASSERT_EQ(sheet->sequences.size(), 1u);
    EXPECT_EQ(sheet->sequences[0], (SequenceInfo{"run", 1, 2, 200, 0}));  // no loopCount: endless
}

TEST_F(LoaderTest, MalformedSheetsGiveNothingAndNameTheFile) {
    const std::string frames = R"("frames": [ { "x": 0, "y": 0, "width": 10, "height": 10 } ])";
    // Wraps a frames fragment in an otherwise valid 20 x 20 sheet; rest goes after frameIndex, for
    // adding sequences. A case built this way is bad only through the part it passes in.
    auto sheet = [&](const std::string& sheetBody, const std::string& rest = "") {
        return R"({ "image": "s.png", "sheet": { "sheetContentWidth": 20, "sheetContentHeight": 20, )" +
               sheetBody + R"( }, "frameIndex": { "a": 1 })" + rest + " }";
    };
    struct Case {
        const char* what;
        std::string text;
    };
    // The range cases go just past a limit: 15 + 10 = 25 in a 20 wide image, a trim of 5 + 10 = 15
    // in a 12 wide picture, a sequence ending at frame 2 of 1, and 4 uniform frames of 20 in 60
    // pixels. 2147483000 + 2000 exceeds a 32-bit int, so a plain int sum could not be relied on to
    // fail the bounds check.
    const Case cases[] = {
        {"empty file", ""},
        {"not JSON", "{ \"image\": "},
        {"not an object", "[1, 2]"},
        {"no image", R"({ "sheet": {}, "frameIndex": {} })"},
        {"no sheet", R"({ "image": "s.png", "frameIndex": {} })"},
        {"frames not a list", sheet(R"("frames": 3)")},
        {"no frames", sheet(R"("frames": [])")},
        {"frame without width", sheet(R"("frames": [ { "x": 0, "y": 0, "height": 10 } ])")},
        {"width as text",
         sheet(R"("frames": [ { "x": 0, "y": 0, "width": "10", "height": 10 } ])")},
        {"negative size", sheet(R"("frames": [ { "x": 0, "y": 0, "width": -1, "height": 10 } ])")},
        {"outside the image",
         sheet(R"("frames": [ { "x": 15, "y": 0, "width": 10, "height": 10 } ])")},
        {"a sum past the integers",
         sheet(R"("frames": [ { "x": 2147483000, "y": 0, "width": 2000, "height": 10 } ])")},
        {"some source fields",
         sheet(R"("frames": [ { "x": 0, "y": 0, "width": 10, "height": 10, "sourceX": 1 } ])")},
        {"trim larger than its picture",
         sheet(R"("frames": [ { "x": 0, "y": 0, "width": 10, "height": 10, "sourceX": 5,
                   "sourceY": 0, "sourceWidth": 12, "sourceHeight": 10 } ])")},
        {"no frame index", R"({ "image": "s.png", "sheet": { "sheetContentWidth": 20,
                                "sheetContentHeight": 20, )" +
                               frames + " } }"},
        {"index past the frames",
         R"({ "image": "s.png", "sheet": { "sheetContentWidth": 20, "sheetContentHeight": 20, )" +
             frames + R"( }, "frameIndex": { "a": 2 } })"},
        {"sequence past the frames",
         sheet(frames,
               R"(, "sequences": [ { "name": "x", "start": 1, "count": 2, "time": 10 } ])")},
        {"sequence without a name",
         sheet(frames, R"(, "sequences": [ { "start": 1, "count": 1, "time": 10 } ])")},
        {"uniform too tall",
         R"({ "image": "u.png", "uniform": { "width": 20, "height": 20, "numFrames": 4,
              "sheetContentWidth": 20, "sheetContentHeight": 60 } })"},
    };
    for (const Case& c : cases) {
        // Every case overwrites the same file, so the label c.what is what tells failures apart.
        const fs::path path = write("img/bad.json", c.text);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loadSheet(path)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path.string()), std::string::npos) << c.what << ": " << err;
        // One line feed means one message: the loader stops at the first problem instead of
        // listing several.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.what << ": " << err;
    }
    testing::internal::CaptureStderr();
    // A file that cannot be opened is treated like a malformed one: an empty result and a message
    // with its name.
    EXPECT_FALSE(loadSheet(dir / "img" / "missing.json"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("missing.json"), std::string::npos);
}

TEST_F(LoaderTest, MalformedFontsGiveNothingAndNameTheFile) {
    const std::string info = R"("info": { "lineHeight": 10, "base": 8 })";
    // A valid glyph for "0", code 48, shared by the cases so that each is wrong in one place only.
    const std::string glyph =
        R"({ "id": 48, "x": 0, "y": 0, "width": 4, "height": 6, "xadvance": 5, "xoffset": 0,
             "yoffset": 1 })";
    struct Case {
        const char* what;
        std::string text;
    };
    // Mapping keys are decimal character codes and their values count glyphs from 1, so 2 is out
    // of range with a single glyph. Kerning keys are two codes joined by a comma.
    const Case cases[] = {
        {"no info", R"({ "frames": [], "mapping": {} })"},
        {"glyph without advance",
         "{ " + info + R"(, "frames": [ { "id": 48, "x": 0, "y": 0, "width": 4, "height": 6,
             "xoffset": 0, "yoffset": 0 } ], "mapping": { "48": 1 } })"},
        {"mapping to no glyph",
         "{ " + info + R"(, "frames": [ )" + glyph + R"( ], "mapping": { "48": 2 } })"},
        {"mapping key not a number",
         "{ " + info + R"(, "frames": [ )" + glyph + R"( ], "mapping": { "zero": 1 } })"},
        {"kerning key not a pair", "{ " + info + R"(, "frames": [ )" + glyph +
                                       R"( ], "mapping": { "48": 1 }, "kernings": { "48": -1 } })"},
        {"kerning not a number",
         "{ " + info + R"(, "frames": [ )" + glyph +
             R"( ], "mapping": { "48": 1 }, "kernings": { "48,48": "x" } })"},
    };
    for (const Case& c : cases) {
        const fs::path path = write("fonts/bad.json", c.text);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loadFont(path)) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(path.string()), std::string::npos) << c.what << ": " << err;
    }
    // The same info and glyph parse when nothing is broken, which shows that the cases above fail
    // for their stated reason. parseFont takes JSON already in memory, with a label in place of a
    // path.
    auto good = parseFont(nlohmann::json::parse("{ " + info + R"(, "frames": [ )" + glyph +
                                                R"( ], "mapping": { "48": 1 },
                                                "kernings": { "48,55": -1 } })"),
                          "inline");
    ASSERT_TRUE(good);
    // The text key "48,55" becomes the packed key for "0" then "7". The pair is kept although this
    // font has no glyph for "7".
    EXPECT_EQ(good->kernings.at(kerningKey(U'0', U'7')), -1);
    EXPECT_EQ(good->glyphs[0].id, U'0');
}

TEST_F(LoaderTest, CatalogueSheetThatDiffersIsRefused) {
    // A "leafpoint" with two frames is not the catalogue's leaf point.
    write("animations/leafpoint.json", R"({ "image": "leafpoint.png",
        "sheet": { "sheetContentWidth": 20, "sheetContentHeight": 20,
                   "frames": [ { "x": 0, "y": 0, "width": 10, "height": 10 },
                               { "x": 10, "y": 0, "width": 10, "height": 10 } ] },
        "frameIndex": { "00": 1, "01": 2 } })");
    // All three folders are the scratch one, so nothing from the real resources can fill a gap.
    engine::Files files(dir, dir, dir);
    Assets assets(files);
    testing::internal::CaptureStderr();
    EXPECT_EQ(assets.sheet("leafpoint"), nullptr);
    // The first refusal is remembered: the second call returns null again without another message,
    // which the line count below confirms.
    EXPECT_EQ(assets.sheet("leafpoint"), nullptr);  // reported once
    const std::string err = testing::internal::GetCapturedStderr();
    // The file is well formed by itself; it is refused only because the catalogue expects 21
    // frames under this name.
    EXPECT_NE(err.find("leafpoint.json: has 2 frames, not 21"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST_F(LoaderTest, MissingFilesGiveNothingNeverACrash) {
    engine::Files files(dir, dir, dir);
    Assets assets(files);
    engine::Clock clock;
    engine::Stage stage(clock);
    // "noimage" is not held to a catalogue entry's frame count, so its two frames are accepted.
    write("img/noimage.json", kGoodSheet);  // its s.png is not there

    testing::internal::CaptureStderr();
    EXPECT_EQ(assets.image(stage.root(), "menuImage", "start_game"), nullptr);
    EXPECT_EQ(assets.sprite(stage.root(), "leafpoint"), nullptr);
    EXPECT_EQ(assets.rock(stage.root()), nullptr);
    EXPECT_EQ(assets.text(stage.root(), "fonts.vanillaNumber", "12"), nullptr);
    EXPECT_EQ(assets.font("fonts.nothing"), nullptr);
    const SheetDescriptor* noImage = assets.sheet("noimage");
    ASSERT_NE(noImage, nullptr);  // the descriptor is fine
    // The missing picture matters only once something has to be drawn from it, so the failure
    // comes from getImage and create, not from loading the descriptor.
    EXPECT_EQ(noImage->getImage(stage.root(), "first"), nullptr);
    EXPECT_EQ(noImage->create(stage.root()), nullptr);
    // Sheets and fonts share one list; the "fonts." prefix marks the font.
    const std::string_view names[] = {"menuImage", "fonts.vanillaNumber"};
    EXPECT_FALSE(assets.preload(names));
    const std::string err = testing::internal::GetCapturedStderr();
    // Each file belongs to one of the failed requests above; s.png is the picture that "noimage"
    // asks for.
    for (const char* file : {"menuImage.json", "leafpoint.json", "rockeffectpower.json",
                             "vanillaNumber.json", "nothing.json", "s.png"})
        EXPECT_NE(err.find(file), std::string::npos) << file << " in " << err;
    // None of the failed calls may leave an object behind on the stage.
    EXPECT_EQ(stage.root().numChildren(), 0);
}

}  // namespace
}  // namespace assets
