// The command line of the game: the engine's own options and the ones the game adds.
//
//   auto parsed = engine::parseCommandLine(argc, argv, {{"--autoplay", "N", "play by itself"}});
//   if (auto* status = std::get_if<int>(&parsed)) return *status;  // --help, --version, error
//   auto& line = std::get<engine::CommandLine>(parsed);
//
// `--opt value` and `--opt=value` are both accepted. A bad option or value prints one line,
// "tumblet: <what is wrong>", on the error stream and gives exit status 2.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/app.h"

namespace engine {

// An option the game adds. Without a value name it is a flag.
struct ExtraOption {
    std::string name;       // with its dashes: "--autoplay"
    std::string valueName;  // "N", "NAME"...; empty for a flag
    std::string help;       // one line for --help
    // Tells whether a value is acceptable; every value is when empty.
    std::function<bool(std::string_view)> accepts;
};

struct CommandLine {
    AppConfig app;
    std::string configFile;                    // --config; empty for the default settings file
    std::string startScene;                    // --start-scene; empty for the game's first scene
    std::map<std::string, std::string> extra;  // given extra options by name; flags map to ""
};

// The parsed line, or the exit status when the process should end at once: 0 after --help or
// --version (written to `out`), 2 after a bad option (one line in the log).
std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                const std::vector<ExtraOption>& extras,
                                                std::ostream& out);
// The same on standard output.
std::variant<CommandLine, int> parseCommandLine(int argc, const char* const* argv,
                                                const std::vector<ExtraOption>& extras = {});

// "123" -> 123; nothing for signs, spaces, other characters or overflow.
std::optional<int64_t> parseWholeNumber(std::string_view text);

}  // namespace engine
