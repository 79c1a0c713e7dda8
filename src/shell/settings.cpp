/*
 * Turns the settings file into GameSettings. loadSettings reads the file and hands its text to
 * parseSettings, which goes through the top level and the sections below it with a Reader for each
 * object. A value of the wrong type costs only its own key: the default stays and a warning names
 * the key. Text that cannot be parsed as an object gives no settings at all, and loadSettings then
 * logs the reason and falls back to the defaults. A missing or blank file gives the defaults
 * without a word.
 */
#include "shell/settings.h"

#include "engine/files.h"
#include "engine/json.h"
#include "engine/log.h"

namespace shell {

namespace {

using nlohmann::json;

// Reads one key into `out` when it has the right type; names it in `warnings` otherwise.
class Reader {
  public:
    // Only a reference to the object is kept, so the parsed JSON must outlive the Reader. The
    // prefix goes before the key in warnings: an empty `id` read with the prefix "device." is
    // reported as "device.id is not a non-empty text".
    Reader(const json& object, std::string prefix, std::vector<std::string>* warnings)
        : object_(object), prefix_(std::move(prefix)), warnings_(warnings) {}

    // `Out` is a std::string or a std::optional<std::string>.
    template <class Out>
    void text(const char* key, Out& out) {
        if (const json* v = find(key, "a text", [](const json& j) { return j.is_string(); })) {
            out = v->get<std::string>();
        }
    }
    // Keys and the device id: an empty one would lose every record, so it keeps the default.
    template <class Out>
    void nonEmptyText(const char* key, Out& out) {
        auto ok = [](const json& j) {
            return j.is_string() && !j.get_ref<const std::string&>().empty();
        };
        if (const json* v = find(key, "a non-empty text", ok)) out = v->get<std::string>();
    }
    void positive(const char* key, std::optional<int>& out) {
        auto ok = [](const json& j) {
            // The type is tested before the value is fetched. 1 and 65535 pass; 0, 65536 and the
            // text "800" are refused, and so is 800.0, which the JSON library holds as a
            // floating-point number. The upper limit also means the later get<int> cannot
            // overflow.
            return j.is_number_integer() && j.get<long long>() > 0 && j.get<long long>() <= 65535;
        };
        if (const json* v = find(key, "a whole number from 1 to 65535", ok)) out = v->get<int>();
    }
    void texts(const char* key, std::vector<std::string>& out) {
        auto ok = [](const json& j) {
            if (!j.is_array()) return false;
            for (const json& item : j) {
                // One item of another type refuses the whole list, so no part of it is taken over.
                // An empty list passes and replaces what was there.
                if (!item.is_string()) return false;
            }
            return true;
        };
        if (const json* v = find(key, "a list of texts", ok)) {
            out = v->get<std::vector<std::string>>();
        }
    }
    const json* object(const char* key) {
        return find(key, "an object", [](const json& j) { return j.is_object(); });
    }

  private:
    // The other readers all go through here. The result is the value that passed the test, or
    // null, on which the caller leaves its output untouched; it points into the JSON object and is
    // good only as long as that lives.
    template <class Test>
    const json* find(const char* key, const char* what, Test test) {
        auto it = object_.find(key);
        // An explicit null counts as an absent key: the default stays and nothing is warned about.
        if (it == object_.end() || it->is_null()) return nullptr;
        if (!test(*it)) {
            if (warnings_) warnings_->push_back(prefix_ + key + " is not " + what);
            return nullptr;
        }
        return &*it;
    }
    const json& object_;
    std::string prefix_;
    std::vector<std::string>* warnings_;
};

void readPair(Reader& services, const char* key, AdNetworkPair& pair,
              std::vector<std::string>* warnings) {
    // Without a usable object the pair keeps its values. The two fields are read independently, so
    // a pair may end up with only one of them set.
    if (const json* object = services.object(key)) {
        Reader reader(*object, std::string("services.") + key + ".", warnings);
        reader.text("adNetworkAppId", pair.appId);
        reader.text("adNetworkAppSignature", pair.appSignature);
    }
}

}  // namespace

std::string ServiceSettings::text(std::string_view key) const {
    // A key that is missing or holds something other than a text gives an empty text, so a caller
    // cannot tell these cases from a text stored empty.
    auto it = raw.find(key);
    return it != raw.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<GameSettings> parseSettings(std::string_view text, std::vector<std::string>* warnings,
                                          engine::JsonError* error) {
    auto parsed = engine::parseJsonObject(text, error);
    if (!parsed) return std::nullopt;
    const json& root = *parsed;

    GameSettings settings;
    // Keys that no reader asks for are passed over without a warning, so a misspelt name goes
    // unreported.
    Reader top(root, "", warnings);
    top.nonEmptyText("storageKey", settings.storageKey);
    top.nonEmptyText("cloudKey", settings.cloudKey);
    top.text("urlOpener", settings.urlOpener);

    if (const json* device = top.object("device")) {
        Reader reader(*device, "device.", warnings);
        DeviceOverrides& out = settings.device;
        reader.nonEmptyText("id", out.id);
        reader.text("model", out.model);
        reader.text("platform", out.platform);
        reader.text("environment", out.environment);
        reader.positive("pixelWidth", out.pixelWidth);
        reader.positive("pixelHeight", out.pixelHeight);
    }

    if (const json* services = top.object("services")) {
        ServiceSettings& out = settings.services;
        // The section is kept whole, with unknown and wrongly typed keys too, so that
        // ServiceSettings::text can look up keys that have no field of their own.
        out.raw = *services;
        Reader reader(*services, "services.", warnings);
        // Both pairs may be given; the flat pair is the one of the platform the game runs on,
        // applied when the process settings are made.
        readPair(reader, "android", out.android, warnings);
        readPair(reader, "other", out.other, warnings);
        reader.text("leaderboardID", out.leaderboardID);
        reader.texts("achievements", out.achievements);
        reader.text("adMobUnitIdAndroid", out.adMobUnitIdAndroid);
        reader.text("adMobUnitIdApple", out.adMobUnitIdApple);
        reader.text("facebookAppId", out.facebookAppId);
        reader.text("iOSAppId", out.iOSAppId);
        reader.text("adNetworkAppId", out.adNetworkAppId);
        reader.text("adNetworkAppSignature", out.adNetworkAppSignature);
    }
    return settings;
}

GameSettings loadSettings(const std::filesystem::path& path) {
    using engine::LogLevel;
    std::error_code ec;
    // With an error code exists() reports failure instead of throwing, and a path that cannot be
    // examined counts as a missing file.
    if (path.empty() || !std::filesystem::exists(path, ec)) return GameSettings{};
    std::string why;
    auto text = engine::Files::read(path, engine::Files::kDefaultReadLimit, &why);
    if (!text) {
        engine::log(LogLevel::warning, "settings file ", path.string(), " cannot be read (", why,
                    "); using the defaults");
        return GameSettings{};
    }
    // An empty file says nothing: the defaults, quietly.
    if (text->find_first_not_of(" \t\r\n") == std::string::npos) return GameSettings{};
    std::vector<std::string> warnings;
    engine::JsonError error{};
    auto settings = parseSettings(*text, &warnings, &error);
    if (!settings) {
        engine::log(LogLevel::warning, "settings file ", path.string(), " ",
                    engine::describe(error), "; using the defaults");
        return GameSettings{};
    }
    for (const std::string& warning : warnings) {
        engine::log(LogLevel::warning, "settings file ", path.string(), ": ", warning,
                    "; using the default");
    }
    return *settings;
}

}  // namespace shell
