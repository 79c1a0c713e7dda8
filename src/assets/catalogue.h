// What the game's sheets and fonts must be: names, files, frames and sequences. Loaded descriptors
// are checked against it, and the tests check the files under res/ with it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/descriptor_loader.h"

namespace assets {

struct FrameEntry {
    std::string_view name;
    int width = 0, height = 0;  // the size the frame is shown at
    bool trimmed = false;
};

struct SheetEntry {
    std::string_view name;    // "leafpoint", "menuImage"
    std::string_view folder;  // "animations" or "img"
    int frameCount = 0;
    // Animation sheets: every frame shows at this size, and its names count in frame order:
    // prefix + number (from firstNumber, zero-padded to digits).
    int frameWidth = 0, frameHeight = 0;
    std::string_view namePrefix;
    int firstNumber = 0, digits = 0;
    std::optional<SequenceInfo> sequence;  // the one sequence of create(); none: no create
    // Image sheets: the frames by name.
    std::vector<FrameEntry> frames;
    bool offersImageRect = false;

    bool animation() const { return frames.empty(); }
    std::string descriptorPath() const;         // "animations/leafpoint.json"
    std::string imagePath() const;              // "animations/leafpoint.png"
    std::string frameName(int position) const;  // animation sheets: the name of a position
};

// The rock: one sprite over five animation sheets.
struct RockSequence {
    std::string_view sheet;
    SequenceInfo sequence;
};

struct FontEntry {
    std::string_view name;  // "fonts.vanillaNumber"
    std::string_view fontface;
    int lineHeight = 0, base = 0;
    std::u32string_view codePoints;                                            // empty: not fixed
    std::optional<std::vector<std::pair<std::u32string_view, int>>> kernings;  // none: not given
};

const std::vector<SheetEntry>& sheetCatalogue();
const SheetEntry* findSheet(std::string_view name);
// In the order the sprite lists them; "normal" is the one it starts with.
std::span<const RockSequence> rockSequences();
constexpr std::string_view kRockStartSequence = "normal";

const std::vector<FontEntry>& fontCatalogue();
const FontEntry* findFont(std::string_view name);

// What each screen loads: sheet names and font names.
std::span<const std::string_view> menuScreenAssets();
std::span<const std::string_view> gameScreenAssets();
// The tutorial's cards: decoded only for a player who has cards ahead, checked at every start.
std::span<const std::string_view> tutorialAssets();
// What is decoded before the first frame: the pictures of the menu's first screen, and the
// game's background that the house ads are given at start-up. The rest can wait.
std::span<const std::string_view> startAssets();

// The font names among a screen's names.
std::vector<std::string_view> fontsOf(std::span<const std::string_view> names);

// Nothing when the loaded sheet is what the catalogue says; otherwise what differs.
std::optional<std::string> mismatch(const SheetEntry& entry, const SheetData& data);
std::optional<std::string> mismatch(const FontEntry& entry, const FontData& data);

}  // namespace assets
