// A broken installation is told at start-up, naming the file, instead of failing mid-run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "e2e/damaged_pictures.h"
#include "e2e/e2e_util.h"

namespace {

namespace fs = std::filesystem;

// One row of the parameterised test. The path is joined to a private copy of the resources, so it
// must name a file that exists there, with forward slashes.
struct Damage {
    const char* file;  // relative to the resource folder
    bool remove;       // removed, or overwritten with text that is not what it should be
};
// gtest finds this by the argument's namespace and calls it to print a failing parameter, for
// example "garbled img/menuImage.json". It has to stay in the namespace of Damage to be found.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << (damage.remove ? "removed " : "garbled ") << damage.file;
}

// Holds no state, as each test builds its own sandbox. The plain TESTs further down share the name
// but not the class: gtest lists the parameterised cases as FirstScreens/DamagedResources, apart
// from them.
class DamagedResources : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedResources, StopTheStartWithALineNamingTheFile) {
    e2e::Sandbox sandbox;
    const fs::path res = sandbox.dir() / "res";
    // The damage is done to a full copy, so the folder in TUMBLET_RES_DIR stays whole for the
    // other tests.
    fs::copy(TUMBLET_RES_DIR, res, fs::copy_options::recursive);
    const Damage damage = GetParam();
    if (damage.remove) {
        fs::remove(res / damage.file);
    } else {
        // A cut-off JSON object is neither valid JSON nor a picture, so the same text garbles both
        // kinds of file.
        std::ofstream(res / damage.file, std::ios::trunc) << "{\"sheet\": ";
    }

    // Frame 1 has to be asked for here. Without that request the last check below would hold even
    // for a game that started and played.
    auto result =
        sandbox.run({.frames = 5, .dumps = {1}, .extraArgs = {"--res-dir", res.string()}});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(damage.file), std::string::npos) << result.err;
    EXPECT_FALSE(result.dumps.contains(1)) << "no frame is played";
}

INSTANTIATE_TEST_SUITE_P(FirstScreens, DamagedResources,
                         ::testing::Values(Damage{"img/menuImage.png", true},
                                           Damage{"img/menuImage.json", false},
                                           Damage{"animations/rockeffectmud.json", true},
                                           Damage{"fonts/artifikaCurrentscore.json", false},
                                           Damage{"img/sceneGameImage.png", false},
                                           Damage{"img/sceneUpgradeImage.json", true},
                                           Damage{"img/sceneSettingsImage.png", false}),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             // "img/menuImage.png" removed -> "Removed_img_menuImage_png"
                             std::string name = info.param.remove ? "Removed_" : "Garbled_";
                             // gtest accepts only letters, digits and underscores in a test name,
                             // so the slash and the dot are replaced. Two paths that differ only
                             // in such characters would get the same name, which gtest refuses.
                             for (const char* c = info.param.file; *c; ++c) {
                                 // The cast is needed because std::isalnum is undefined for a
                                 // negative char.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

// A picture whose header is sound but whose pixels are not passes the start-up check and is
// decoded later; the game then ends with the same line the moment something would show it.
struct LateDamage {
    const char* name;
    // Input lines of the form "frame tap x y"; empty when the case needs no tap.
    std::string script;
    std::vector<std::string> extraArgs;
    int lastFrame;  // the last frame played and dumped; none after it
};

TEST(DamagedResources, APictureThatCannotBeDecodedEndsTheGameBeforeItIsShown) {
    // In the second case the tap at frame 3 starts the run, so frames 1 and 2 are still the menu's
    // and are dumped, and frame 3 is the first that must be missing.
    const LateDamage cases[] = {
        {"the run is the first screen", "", {"--start-scene", "sceneGame"}, 0},
        {"a run started from the menu", "3 tap 270 430\n", {}, 2},
    };
    for (const LateDamage& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Sandbox sandbox;
        const fs::path res = sandbox.dir() / "res";
        fs::copy(TUMBLET_RES_DIR, res, fs::copy_options::recursive);
        const fs::path picture = res / "animations" / "leafpoint.png";
        // 8 bytes of PNG signature and 25 of IHDR chunk (4 length, 4 type, 13 data, 4 CRC) make
        // 33. Keeping them intact lets the size still be read, while the bytes after them are no
        // chunk.
        std::string header(33, '\0');  // the signature and the header chunk
        // The header must be read before the next statement truncates the same file. The reading
        // stream is a temporary, closed by the end of this line.
        std::ifstream(picture, std::ios::binary).read(header.data(), 33);
        std::ofstream(picture, std::ios::binary | std::ios::trunc) << header << "not pixels";

        std::vector<std::string> args = {"--res-dir", res.string()};
        args.insert(args.end(), c.extraArgs.begin(), c.extraArgs.end());
        // Ten frames are allowed but only the first four dumped, so a game that failed to stop
        // would show up in the dumps of frames 3 and 4.
        auto result = sandbox.run(
            {.script = c.script, .frames = 10, .dumps = {1, 2, 3, 4}, .extraArgs = args});
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("the game's resources in " + res.string() + " are incomplete"),
                  std::string::npos)
            << result.err;
        // With lastFrame 2 the dumps 1 and 2 must exist and 3 and 4 must not; with lastFrame 0
        // none may exist.
        for (int frame = 1; frame <= 4; ++frame)
            EXPECT_EQ(result.dumps.contains(frame), frame <= c.lastFrame) << "frame " << frame;
    }
}

// A picture damaged inside (a CRC, the zlib stream's checksum, a cut) is refused naming the file,
// before the first frame for a picture of the first screen, instead of being shown wrong.
TEST(DamagedResources, APictureDamagedInsideIsRefusedNamingTheFile) {
    struct Case {
        std::string name;
        const char* file;
        // Takes the bytes of the sound file and returns the damaged ones; it does not touch the
        // disk itself.
        std::function<std::string(const std::string&)> damage;
    };
    // The cases come from the shared lists of damages: those for PNG are applied to the menu's
    // picture, those for JPEG to the game background, so a new entry there is tested here without
    // a change.
    std::vector<Case> cases;
    for (const auto& d : e2e::pictures::damagedPngs())
        cases.push_back({d.name, "img/menuImage.png", d.make});
    for (const auto& d : e2e::pictures::damagedJpegs())
        cases.push_back({d.name, "img/game_background.jpg", d.make});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Sandbox sandbox;
        const fs::path res = sandbox.dir() / "res";
        fs::copy(TUMBLET_RES_DIR, res, fs::copy_options::recursive);
        const std::string sound = e2e::readFile(res / c.file).value_or("");
        const std::string damaged = c.damage(sound);
        // An empty result would test an empty file rather than inner damage. As an ASSERT it ends
        // the whole test, and the cases after it are not run.
        ASSERT_FALSE(damaged.empty());
        std::ofstream(res / c.file, std::ios::binary | std::ios::trunc) << damaged;

        auto result =
            sandbox.run({.frames = 5, .dumps = {1}, .extraArgs = {"--res-dir", res.string()}});
        EXPECT_EQ(result.status, 1);
        // The closing colon and space tie the match to this path and leave the reason after it
        // open, since it differs with the damage.
        EXPECT_NE(result.err.find("tumblet: cannot load image " + (res / c.file).string() + ": "),
                  std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("the game's resources in " + res.string() + " are incomplete"),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(result.dumps.contains(1)) << "no frame is played";
    }
}

// Descriptors that do not fit their pictures, or point outside the resources, or are no files:
// each is named at start-up and the game does not start, instead of drawing nothing later.
TEST(DamagedResources, DescriptorsAreCheckedAgainstTheirPictures) {
    using nlohmann::json;
    // Parses the whole descriptor before the file is opened for writing, because opening it with
    // trunc empties it. Text that is not JSON makes json::parse throw, which fails the test.
    auto editDescriptor = [](const fs::path& file, const std::function<void(json&)>& edit) {
        json descriptor = json::parse(std::ifstream(file));
        edit(descriptor);
        std::ofstream(file, std::ios::trunc) << descriptor.dump();
    };
    struct Case {
        const char* name;
        std::function<void(const fs::path& res)> damage;
        std::string line;  // what the one line on standard error says, after the file's path
    };
    // Some of these lambdas hold editDescriptor by reference, so it has to be declared before the
    // list and outlive it.
    const std::vector<Case> cases = {
        {"a small picture in place of the game sheet",
         [](const fs::path& res) {
             // Only the picture is swapped and its descriptor stays, so the two disagree: 16 x 16
             // against the declared 1023 x 1011. overwrite_existing is required, as copy_file
             // otherwise reports an error when the target exists.
             fs::copy_file(res / "img/dimmer.png", res / "img/sceneGameImage.png",
                           fs::copy_options::overwrite_existing);
         },
         "img/sceneGameImage.json: the image sceneGameImage.png is 16 x 16, not 1023 x 1011"},
        {"a small picture in place of the busy indicator's",
         [](const fs::path& res) {
             fs::copy_file(res / "img/dimmer.png", res / "animations/loading.png",
                           fs::copy_options::overwrite_existing);
         },
         "animations/loading.json: the image loading.png is 16 x 16, not 510 x 1618"},
        {"a picture of another size than its declared one",
         [&](const fs::path& res) {
             // The reverse of the swaps above: the picture keeps its 914 x 674 and the descriptor
             // claims 2000 x 2000.
             editDescriptor(res / "img/buttonImage.json", [](json& d) {
                 d["sheet"]["sheetContentWidth"] = 2000;
                 d["sheet"]["sheetContentHeight"] = 2000;
             });
         },
         "img/buttonImage.json: the image buttonImage.png is 914 x 674, not 2000 x 2000"},
        {"a font picture too small for its glyphs",
         [](const fs::path& res) {
             fs::copy_file(res / "img/dimmer.png", res / "fonts/artifikaCurrentscore.png",
                           fs::copy_options::overwrite_existing);
         },
         "fonts/artifikaCurrentscore.json: glyph 2 lies outside the 16 x 16 image"},
        {"a frame outside the picture",
         [&](const fs::path& res) {
             // Moving x of the first frame alone is enough to push it over the edge; the declared
             // sheet size still fits the picture.
             editDescriptor(res / "img/menuImage.json",
                            [](json& d) { d["sheet"]["frames"][0]["x"] = 941; });
         },
         "img/menuImage.json: a frame lies outside the image"},
        {"a picture above the resource folder",
         [&](const fs::path& res) {
             // The expected line quotes the path just as the descriptor has it, with the ".."
             // unresolved.
             editDescriptor(res / "animations/mushroom.json",
                            [](json& d) { d["image"] = "../animations/mushroom.png"; });
         },
         "animations/mushroom.json: the image path \"../animations/mushroom.png\" leaves the "
         "resource folder"},
        {"a picture by its absolute path",
         [&](const fs::path& res) {
             // The absolute path changes with each sandbox, so the expected line stops at the
             // opening quote. It points at the picture inside the resources, and is refused all
             // the same.
             editDescriptor(res / "img/dimmer.json",
                            [&](json& d) { d["image"] = (res / "img/dimmer.png").string(); });
         },
         "img/dimmer.json: the image path \""},
        {"a named pipe in place of a descriptor",
         [](const fs::path& res) {
             // mkfifo fails on a name that exists, so the descriptor goes first. A plain open for
             // reading would then wait for a writer that never comes.
             fs::remove(res / "img/sceneUpgradeImage.json");
             // Inside a lambda a failed ASSERT returns from the lambda only: the failure is
             // recorded and the game is still run.
             ASSERT_EQ(::mkfifo((res / "img/sceneUpgradeImage.json").c_str(), 0600), 0);
         },
         "img/sceneUpgradeImage.json: cannot be read (is not a regular file)"},
        // The tutorial's pictures are checked at every start, though only a new player sees them.
        {"a tutorial animation of another size",
         [](const fs::path& res) {
             fs::copy_file(res / "img/dimmer.png", res / "animations/tutorialMud.png",
                           fs::copy_options::overwrite_existing);
         },
         "animations/tutorialMud.json: the image tutorialMud.png is 16 x 16, not 1340 x 1552"},
        {"the tutorial's captions of another size",
         [](const fs::path& res) {
             fs::copy_file(res / "img/dimmer.png", res / "img/tutorialImage.png",
                           fs::copy_options::overwrite_existing);
         },
         "img/tutorialImage.json: the image tutorialImage.png is 16 x 16, not 815 x 508"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Sandbox sandbox;
        const fs::path res = sandbox.dir() / "res";
        fs::copy(TUMBLET_RES_DIR, res, fs::copy_options::recursive);
        c.damage(res);
        auto result =
            sandbox.run({.frames = 5, .dumps = {1}, .extraArgs = {"--res-dir", res.string()}});
        EXPECT_EQ(result.status, 1);
        // The path join only puts the folder and a slash in front, so "img/menuImage.json: a frame
        // lies outside the image" becomes the full path followed by the message. Slashes and ".."
        // in the message stay as they are.
        EXPECT_NE(result.err.find("tumblet: " + (res / c.line).string()), std::string::npos)
            << result.err;
        EXPECT_NE(result.err.find("the game's resources in " + res.string() + " are incomplete"),
                  std::string::npos)
            << result.err;
        EXPECT_FALSE(result.dumps.contains(1)) << "no frame is played";
    }
}

}  // namespace
