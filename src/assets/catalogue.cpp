/*
 * Holds the tables of what each sheet, font and screen list should contain, and compares loaded
 * data with them. The sheet and font tables are built on the first call that needs them and do not
 * change afterwards, so pointers from findSheet() and findFont() stay good. Both mismatch()
 * functions stop at the first difference and return it as text, or nothing when all agrees. The
 * entries hold string views, so the text behind them must live as long as the tables: here it is
 * literals and one static string.
 */
#include "assets/catalogue.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace assets {

namespace {

// A loop count of 0 stands for a sequence that repeats without end.
constexpr int kEndless = 0;

// Leaves `frames` empty, which is what makes SheetEntry::animation() true. Frame names are then
// computed from the prefix, first number and digits, and every frame must show at the one given
// size.
SheetEntry animation(std::string_view name, int frames, int width, int height,
                     std::string_view prefix, int firstNumber, int digits,
                     std::optional<SequenceInfo> sequence, std::string_view folder = "animations") {
    SheetEntry s;
    s.name = name;
    s.folder = folder;
    s.frameCount = frames;
    s.frameWidth = width;
    s.frameHeight = height;
    s.namePrefix = prefix;
    s.firstNumber = firstNumber;
    s.digits = digits;
    s.sequence = std::move(sequence);
    return s;
}

// Covers the usual case: a sequence called "anim" that starts at frame 1. The count is given again
// beside the sheet's own frame count, so a change to one usually needs the other changed too.
SequenceInfo anim(int count, int timeMs, int loopCount = kEndless) {
    return SequenceInfo{"anim", 1, count, timeMs, loopCount};
}

// The list must not be empty, or the entry would count as an animation sheet. The frame count is
// taken before the list is moved away.
SheetEntry images(std::string_view name, std::vector<FrameEntry> frames, bool offersImageRect) {
    SheetEntry s;
    s.name = name;
    s.folder = "img";
    s.frameCount = static_cast<int>(frames.size());
    s.frames = std::move(frames);
    s.offersImageRect = offersImageRect;
    return s;
}

// Gives the bare flag at the end of a frame's braces a readable name. mismatch() does not look at
// it.
constexpr bool kTrimmed = true;

// Each animation row reads: name, frame count, width, height, name prefix, first number, digits,
// sequence. For "leafpoint" the 21 frames are named "00" to "20", while "mushroom" starts at 1 and
// so runs from "01" to "14". "rockeffectmud" has no sequence of its own and is played only through
// the rock's table.
std::vector<SheetEntry> makeSheets() {
    std::vector<SheetEntry> sheets = {
        animation("leafpoint", 21, 186, 406, "", 0, 2, anim(21, 800)),
        animation("mushroom", 14, 250, 250, "", 1, 2, anim(14, 560, 1)),
        animation("powerbarbackground", 11, 176, 72, "", 0, 2, anim(11, 960)),
        animation("powerup", 16, 362, 392, "", 0, 2, anim(16, 1500)),
        animation("rockeffectpower", 12, 82, 83, "", 0, 2, anim(12, 1500)),
        animation("rockeffectpowerup", 20, 105, 105, "", 0, 2, anim(20, 800)),
        animation("rockeffectleafpoint", 24, 105, 105, "", 0, 2, anim(24, 1500)),
        animation("rockeffectmushroom", 9, 105, 105, "effectMushroom-animation", 0, 1,
                  anim(9, 700)),
        animation("rockeffectmud", 16, 105, 105, "", 0, 2, std::nullopt),
        animation("loading", 16, 202, 351, "loading", 0, 2,
                  SequenceInfo{"loading", 1, 16, 1000, kEndless}),
        animation("tutorialEnergyWillBe", 23, 446, 404, "tutorial-energy_will_be", 0, 2,
                  anim(23, 2000)),
        animation("tutorialLeafpoint", 23, 446, 404, "tutorial-leafpoint", 0, 2, anim(23, 1600)),
        animation("tutorialMeteor", 23, 446, 404, "tutorial-meteor", 0, 2, anim(23, 1800)),
        animation("tutorialMud", 15, 446, 404, "tutorial-mud", 0, 2, anim(15, 1100)),
        animation("tutorialMushroom", 12, 446, 404, "tutorial-mushroom", 0, 2, anim(12, 1000)),
        animation("tutorialReleaseToLaunch", 11, 446, 404, "tutorial-release_to_launch", 0, 2,
                  anim(11, 1400)),
        animation("tutorialTapAndAim", 23, 446, 404, "tutorial-tap_and_aim", 0, 2, anim(23, 2300)),
        animation("tutorialTapTheScreen", 27, 446, 404, "tutorial-tap_the_screen", 0, 2,
                  anim(27, 3500)),
        animation("tutorialThePowerOf", 16, 446, 404, "tutorial-the_power_of", 0, 2,
                  anim(16, 1300)),
        // The menu's button backs: an animation sheet in the "img" group.
        animation("buttonImage", 16, 226, 166, "", 0, 2, anim(16, 2000), "img"),
    };
    // Picture sheets are matched by frame name, so the order of the frames here need not be the
    // order in the file. The sizes are those the frames show at, and the last argument says
    // whether the sheet offers imageRect.
    sheets.push_back(images("menuImage",
                            {{"background_halaman_utama", 1708, 960},
                             {"tumblet_icon", 395, 266},
                             {"start_game", 110, 64},
                             {"upgrade", 144, 46},
                             {"high_score", 107, 70},
                             {"icon_rate", 125, 73},
                             {"button_settings", 62, 67},
                             {"facebook_connect", 108, 108, kTrimmed},
                             {"facebook_logout", 108, 108, kTrimmed},
                             {"button_invite", 138, 153},
                             {"button_help", 62, 67}},
                            true));
    sheets.push_back(images("sceneGameImage",
                            {{"background_score", 257, 200},
                             {"background_settings_ongame", 540, 527, kTrimmed},
                             {"boost", 132, 21},
                             {"button_fb_cancel", 139, 96},
                             {"button_fb_share", 139, 96},
                             {"button_share", 150, 146},
                             {"cloud", 250, 89},
                             {"dimmer", 182, 158},
                             {"frame_powerbar", 200, 83},
                             {"game_button_quit", 179, 185},
                             {"game_button_restart", 179, 185},
                             {"game_button_resume", 179, 185},
                             {"game_setting_icon", 56, 65},
                             {"ground_0", 540, 105, kTrimmed},
                             {"ground_1", 540, 62},
                             {"icon_currentscore", 51, 17, kTrimmed},
                             {"icon_highscore", 71, 72},
                             {"icon_new_score", 79, 71},
                             {"icon_on_post", 144, 144},
                             {"mud", 206, 47},
                             {"panel_fb", 490, 445},
                             {"pb", 171, 25},
                             {"pb_point", 11, 26},
                             {"shooter_root", 206, 177},
                             {"shooter_stem", 296, 101}},
                            true));
    sheets.push_back(images("sceneSettingsImage",
                            {{"background_settings", 539, 697, kTrimmed},
                             {"button_back", 85, 87},
                             {"icon_off", 70, 90, kTrimmed},
                             {"icon_on", 70, 90, kTrimmed},
                             {"replay_tutorial", 317, 68},
                             {"restore_data", 317, 47},
                             {"sound_menu", 190, 55},
                             {"upload_data", 317, 68}},
                            false));
    sheets.push_back(images("sceneUpgradeImage",
                            {{"background_upgrade", 539, 697},
                             {"button_back", 85, 87},
                             {"button_minus", 40, 44},
                             {"button_plus", 40, 44},
                             {"game_bar_upgrade_icon", 232, 29},
                             {"upgrade_bounce", 160, 75},
                             {"upgrade_energy", 160, 75},
                             {"upgrade_gravity", 160, 75},
                             {"upgrade_point", 160, 75},
                             {"upgrade_power", 160, 75},
                             {"upgrade_spore", 160, 75},
                             {"background_frame_description", 328, 340, kTrimmed},
                             {"button_close_description", 53, 54},
                             {"button_help", 62, 67}},
                            false));
    sheets.push_back(images("tutorialImage",
                            {{"avoid_the_mud", 269, 45},
                             {"btn_tutorial_ok", 200, 82},
                             {"btn_tutorial_skip", 160, 66},
                             {"energy", 457, 108},
                             {"get_leaf_point", 340, 106},
                             {"get_meteor", 377, 108},
                             {"hit_mushroom", 360, 108},
                             {"release_to_launch", 468, 45},
                             {"tap_and_aim", 231, 54},
                             {"tap_the_screen", 352, 169},
                             {"the_power_of", 519, 115}},
                            false));
    return sheets;
}

// Each row gives a sheet and a sequence: name, first frame, frame count, time and loops. "onPower"
// starts at frame 4 and has 5 frames, so it uses frames 4 to 8 of its sheet's 12. "normal" is
// frame 1 of that same sheet, standing still. Its place in the list does not matter for the start,
// since the sprite selects it by name.
const std::array<RockSequence, 6> kRock{{
    {"rockeffectpower", {"onPower", 4, 5, 600, kEndless}},
    {"rockeffectleafpoint", {"onLeafPoint", 1, 24, 1500, 1}},
    {"rockeffectpowerup", {"onPowerUp", 1, 20, 850, 1}},
    {"rockeffectmushroom", {"onMushroom", 1, 9, 700, 1}},
    {"rockeffectmud", {"onMud", 1, 16, 1000, 1}},
    {"rockeffectpower", {"normal", 1, 1, 0, 1}},
}};

// Each key must hold exactly two code points, because mismatch() reads pair[0] and pair[1]. The
// pairs are directed: "7-" has -1 and "-7" has -2.
const std::vector<std::pair<std::u32string_view, int>> kNumberKernings = {
    {U"7,", -3}, {U"7-", -1}, {U"7.", -2}, {U"07", -1}, {U"-7", -2}};

// These are 15 code points: the space, ten digits and four marks. mismatch() compares that number
// with the font's glyph count, so a repeated character here would make a correct font fail.
constexpr std::u32string_view kScoreGlyphs = U" 0123456789,._-";

// Gives the 95 characters from the space (32) to the tilde (126), both included.
std::u32string printable() {
    std::u32string s;
    for (char32_t c = 32; c <= 126; ++c) s.push_back(c);
    return s;
}

std::vector<FontEntry> makeFonts() {
    // Static because the font entry keeps only a view of this text; a local string would be gone
    // once the table is returned.
    static const std::u32string ascii = printable();
    // The numbers are line height and base. The last field has three cases: std::nullopt leaves
    // the kernings unchecked, a list must match exactly, and the empty list of
    // "fonts.calibriNumber" demands a font with no kerning pairs. The empty code point list of
    // "fonts.BoogalooFull" leaves its glyphs unchecked.
    return {
        {"fonts.artifikaCurrentscore", "Artifika", 85, 71, kScoreGlyphs, std::nullopt},
        // Not given by the catalogue; the best score shares the current score's metrics so that
        // both show at one height.
        {"fonts.artifikaHighscore", "Artifika", 85, 71, kScoreGlyphs, std::nullopt},
        {"fonts.vanillaNumber", "Vanilla", 53, 47, kScoreGlyphs, std::nullopt},
        {"fonts.artifikaNumber", "Amaranth", 58, 46, U" +,-.0123456789_", kNumberKernings},
        {"fonts.amaranthNumber", "Amaranth", 59, 47, U" 0123456789,.-", kNumberKernings},
        {"fonts.alegreyaFull", "Alegreya", 63, 51, ascii, std::nullopt},
        {"fonts.calibriNumber", "Calibri", 67, 54, U" +0123456789,.",
         std::vector<std::pair<std::u32string_view, int>>{}},
        {"fonts.BoogalooFull", "Boogaloo", 81, 68, U"", std::nullopt},
    };
}

// Names starting "fonts." are fonts, all others are sheets. A sheet need not be in the catalogue:
// "dimmer" and "background_notification" are not, and Assets::sheet() looks for those under "img".
// The array size must equal the number of names, since a larger one would leave empty names at the
// end.
constexpr std::array<std::string_view, 13> kMenuScreen = {
    "menuImage",
    "buttonImage",
    "sceneSettingsImage",
    "sceneUpgradeImage",
    "powerup",
    "sceneHighScoreImage",
    "highscore_scrollbar_front",
    "dimmer",
    "background_notification",
    "fonts.vanillaNumber",
    "fonts.artifikaNumber",
    "fonts.alegreyaFull",
    "fonts.amaranthNumber",
};

// Includes all five sheets that the rock's sequences use, so a sheet added to kRock belongs here
// too.
constexpr std::array<std::string_view, 15> kGameScreen = {
    "sceneGameImage",
    "game_background",
    "leafpoint",
    "mushroom",
    "powerbarbackground",
    "powerup",
    "rockeffectpower",
    "rockeffectpowerup",
    "rockeffectleafpoint",
    "rockeffectmushroom",
    "rockeffectmud",
    "dimmer",
    "background_notification",
    "fonts.artifikaCurrentscore",
    "fonts.artifikaHighscore",
};

constexpr std::array<std::string_view, 10> kTutorial = {
    "tutorialImage",        "tutorialTapAndAim",    "tutorialThePowerOf", "tutorialReleaseToLaunch",
    "tutorialTapTheScreen", "tutorialMushroom",     "tutorialMud",        "tutorialLeafpoint",
    "tutorialMeteor",       "tutorialEnergyWillBe",
};

// These names also appear in the menu or game list. Loading them again through the same Assets
// object finds the descriptors already kept.
constexpr std::array<std::string_view, 4> kStart = {
    "menuImage",
    "buttonImage",
    "dimmer",
    "game_background",
};

// Writes a sequence for an error message: that of "leafpoint" becomes "anim" 1,21,800 loops 0,
// with the name in quotes. A name too long for the buffer is cut off, not written past its end.
std::string describe(const SequenceInfo& s) {
    char text[160];
    std::snprintf(text, sizeof text, "\"%s\" %d,%d,%d loops %d", s.name.c_str(), s.start, s.count,
                  s.timeMs, s.loopCount);
    return text;
}

}  // namespace

std::string SheetEntry::descriptorPath() const {
    return std::string(folder) + "/" + std::string(name) + ".json";
}

std::string SheetEntry::imagePath() const {
    return std::string(folder) + "/" + std::string(name) + ".png";
}

// Positions count from 1. A picture sheet gives an empty string for a position outside its list,
// but an animation sheet computes a name for any number, so the caller must stay within
// frameCount.
std::string SheetEntry::frameName(int position) const {
    if (!animation())
        return position >= 1 && position <= frameCount ? std::string(frames[position - 1].name)
                                                       : std::string();
    char number[16];
    // Pads with zeros to `digits` places: position 3 of "mushroom" is 1 + 3 - 1 = 3, written "03".
    // A number with more digits is written in full.
    std::snprintf(number, sizeof number, "%0*d", digits, firstNumber + position - 1);
    return std::string(namePrefix) + number;
}

// The table is built once, on the first call, and C++ makes that safe even when threads call it
// together.
const std::vector<SheetEntry>& sheetCatalogue() {
    static const std::vector<SheetEntry> sheets = makeSheets();
    return sheets;
}

// Compares names exactly, case included, and gives nullptr for a sheet outside the catalogue. That
// is not an error in itself, as Assets::sheet() then falls back to "img".
const SheetEntry* findSheet(std::string_view name) {
    const auto& sheets = sheetCatalogue();
    auto it = std::find_if(sheets.begin(), sheets.end(),
                           [&](const SheetEntry& s) { return s.name == name; });
    return it == sheets.end() ? nullptr : &*it;
}

// The span points at a table that lives as long as the program, so it may be kept. The same holds
// for the screen lists below.
std::span<const RockSequence> rockSequences() {
    return kRock;
}

const std::vector<FontEntry>& fontCatalogue() {
    static const std::vector<FontEntry> fonts = makeFonts();
    return fonts;
}

const FontEntry* findFont(std::string_view name) {
    const auto& fonts = fontCatalogue();
    auto it = std::find_if(fonts.begin(), fonts.end(),
                           [&](const FontEntry& f) { return f.name == name; });
    return it == fonts.end() ? nullptr : &*it;
}

std::span<const std::string_view> menuScreenAssets() {
    return kMenuScreen;
}
std::span<const std::string_view> gameScreenAssets() {
    return kGameScreen;
}
std::span<const std::string_view> startAssets() {
    return kStart;
}

std::span<const std::string_view> tutorialAssets() {
    return kTutorial;
}

// Keeps the order and copies no text: the results view the same characters as `names`. The menu's
// list gives four fonts, the start list none.
std::vector<std::string_view> fontsOf(std::span<const std::string_view> names) {
    std::vector<std::string_view> fonts;
    for (std::string_view name : names)
        if (name.starts_with("fonts.")) fonts.push_back(name);
    return fonts;
}

// The frame count is compared first, so that the loop below can use one `count` for both the entry
// and the file.
std::optional<std::string> mismatch(const SheetEntry& entry, const SheetData& data) {
    const int count = static_cast<int>(data.sheet.frames.size());
    if (count != entry.frameCount)
        return "has " + std::to_string(count) + " frames, not " + std::to_string(entry.frameCount);
    for (int n = 1; n <= count; ++n) {
        // Animation frames are named in frame order; pictures only by name, wherever they lie.
        const std::string name = entry.frameName(n);
        // frameIndex gives positions counted from 1, hence the subtraction when the frame is
        // fetched below.
        auto it = data.frameIndex.find(name);
        if (it == data.frameIndex.end()) return "has no frame \"" + name + "\"";
        // Sequences address frames by number, so an animation frame in the wrong place would play
        // out of order even though its name exists.
        if (entry.animation() && it->second != n)
            return "frame \"" + name + "\" is not at position " + std::to_string(n);
        const engine::SheetFrame& f = data.sheet.frames[it->second - 1];
        // An animation has one size for all frames. A picture's size comes from the catalogue row
        // n, while the frame itself comes from wherever the file put that name.
        const int w = entry.animation() ? entry.frameWidth : entry.frames[n - 1].width;
        const int h = entry.animation() ? entry.frameHeight : entry.frames[n - 1].height;
        if (f.shownWidth() != w || f.shownHeight() != h)
            return "frame \"" + name + "\" shows at " + std::to_string(f.shownWidth()) + " x " +
                   std::to_string(f.shownHeight()) + ", not " + std::to_string(w) + " x " +
                   std::to_string(h);
    }
    // create() plays the first sequence; the file may not change it.
    if (entry.sequence && (data.sequences.empty() || data.sequences.front() != *entry.sequence))
        return "lacks the sequence " + describe(*entry.sequence);
    // An empty optional: nothing differs.
    return {};
}

// Line height and base must match exactly. The font face in the entry is not compared.
std::optional<std::string> mismatch(const FontEntry& entry, const FontData& data) {
    if (data.info.lineHeight != entry.lineHeight || data.info.base != entry.base)
        return "line height " + std::to_string(data.info.lineHeight) + " and base " +
               std::to_string(data.info.base) + ", not " + std::to_string(entry.lineHeight) +
               " and " + std::to_string(entry.base);
    if (!entry.codePoints.empty()) {
        // Equal counts together with the loop below mean that the font has each listed character
        // and no others, as long as the list has no repeats.
        if (data.glyphs.size() != entry.codePoints.size())
            return "has " + std::to_string(data.glyphs.size()) + " glyphs, not " +
                   std::to_string(entry.codePoints.size());
        for (char32_t c : entry.codePoints) {
            auto it = data.mapping.find(c);
            // Positions count from 1 here too. The id is compared as well, so that a code point
            // mapped to another character's glyph is also reported.
            if (it == data.mapping.end() || data.glyphs[it->second - 1].id != c)
                return "does not map the code point " + std::to_string(c);
        }
    }
    if (entry.kernings) {
        // As with the glyphs, the equal count rules out extra pairs once each listed one is found.
        if (data.kernings.size() != entry.kernings->size())
            return "has " + std::to_string(data.kernings.size()) + " kerning pairs, not " +
                   std::to_string(entry.kernings->size());
        for (const auto& [pair, amount] : *entry.kernings) {
            // The order of the two code points matters to the lookup as it does in the table. A
            // failure prints them as numbers: for "7," the text is "lacks the kerning 55,44 of
            // -3".
            auto it = data.kernings.find(kerningKey(pair[0], pair[1]));
            if (it == data.kernings.end() || it->second != amount)
                return "lacks the kerning " + std::to_string(pair[0]) + "," +
                       std::to_string(pair[1]) + " of " + std::to_string(amount);
        }
    }
    return {};
}

}  // namespace assets
