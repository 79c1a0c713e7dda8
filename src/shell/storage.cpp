#include "shell/storage.h"

#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <system_error>
#include <utility>

#include "engine/crypto.h"
#include "engine/files.h"
#include "engine/json.h"
#include "engine/log.h"

namespace shell {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> encipher(std::string_view key, std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    auto cipher = engine::crypto::aes128CbcEncrypt(key, *text);
    if (!cipher) return std::nullopt;
    return engine::crypto::base64Encode(*cipher);
}

std::optional<std::string> decipher(std::string_view key, std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    auto cipher = engine::crypto::base64Decode(*text);
    if (!cipher) return std::nullopt;
    return engine::crypto::aes128CbcDecrypt(key, *cipher);
}

bool isPlainValue(const Record& value) {
    return value.is_number() || value.is_string() || value.is_boolean();
}

// The record's numbers, texts and true/false; other values are left where they are, never
// copied, so that nothing nested reaches the file.
Record plainFieldsOf(const Record& record) {
    Record plain = Record::object();
    if (!record.is_object()) return plain;
    for (auto it = record.begin(); it != record.end(); ++it) {
        if (isPlainValue(*it)) plain[it.key()] = *it;
    }
    return plain;
}

}  // namespace

Storage::Storage(std::filesystem::path documentsDir, std::string deviceID, std::string storageKey,
                 std::string cloudKey)
    : documents_(std::move(documentsDir)),
      deviceID_(std::move(deviceID)),
      storageKey_(std::move(storageKey)),
      cloudKey_(std::move(cloudKey)) {}

bool Storage::saveTable(const Record& record, std::string_view name) {
    Record plain = plainFieldsOf(record);
    // A text that is not UTF-8 (a name from outside, say) is stored with replacement characters
    // rather than throwing mid-save.
    const std::string json = plain.dump(-1, ' ', false, Record::error_handler_t::replace);
    auto content = encrypt(deviceID_ + "|" + json);
    if (FileRead old = readFile(name); !old.problem.empty()) keepUnreadable(name, old.problem);
    std::string why = "the record could not be enciphered";
    if (!content || !engine::Files::writeAtomic(documents_ / name, *content, &why)) {
        unsaved_.insert_or_assign(std::string(name), std::move(plain));
        auto [reported, first] = failedStores_.try_emplace(std::string(name), why);
        if (first || reported->second != why) {
            reported->second = why;
            engine::log(engine::LogLevel::error, "could not save record \"", name, "\": ", why);
            if (storeFailed_) storeFailed_(name, why);
        }
        return false;
    }
    if (auto it = unsaved_.find(name); it != unsaved_.end()) unsaved_.erase(it);
    if (auto it = failedStores_.find(name); it != failedStores_.end()) {
        failedStores_.erase(it);
        engine::log(engine::LogLevel::info, "record \"", name, "\" saved");
    }
    return true;
}

std::optional<Record> Storage::loadTable(std::string_view name) const {
    if (auto it = unsaved_.find(name); it != unsaved_.end()) return it->second;
    return readFile(name).record;
}

Storage::FileRead Storage::readFile(std::string_view name) const {
    static constexpr const char* kForeign = "belongs to another device or key";
    static constexpr const char* kDamaged = "is damaged";
    const fs::path path = documents_ / name;
    std::string why;
    auto content = engine::Files::read(path, engine::Files::kDefaultReadLimit, &why);
    if (!content) {
        std::error_code ec;
        // Nothing there, or a folder in the way: no record, and nothing to keep.
        if (!fs::exists(fs::symlink_status(path, ec)) || fs::is_directory(path, ec)) return {};
        std::string problem = "cannot be read (" + why + ")";
        noteOnce("record file " + path.string() + " " + problem);
        return {std::nullopt, std::move(problem)};
    }
    if (content->empty()) return {};
    // A line end a text editor may add is fine: the base64 reader skips whitespace at both ends.
    // What is not whole blocks of cipher was never written whole; what is, but does not decipher
    // to this device's id, was written under another id or another key.
    auto cipher = engine::crypto::base64Decode(*content);
    constexpr size_t kBlock = 16;
    if (!cipher || cipher->empty() || cipher->size() % kBlock != 0) return {std::nullopt, kDamaged};
    auto plain = engine::crypto::aes128CbcDecrypt(storageKey_, *cipher);
    // The game writes the device id and "|" first: a record of another device (or key) is not
    // taken up, whatever its texts hold.
    const std::string prefix = deviceID_ + "|";
    if (!plain || deviceID_.empty() || !plain->starts_with(prefix)) return {std::nullopt, kForeign};
    engine::JsonError error{};
    auto record = engine::parseJson(std::string_view(*plain).substr(prefix.size()), &error);
    if (!record) {
        if (error == engine::JsonError::tooDeep)
            noteOnce("record file " + path.string() + " " + std::string(engine::describe(error)) +
                     "; not read");
        return {std::nullopt, kDamaged};
    }
    if (record->is_array() && record->empty()) return {Record::object()};
    if (!record->is_object()) return {std::nullopt, kDamaged};
    // Records hold numbers, texts and true/false; a field of any other kind is not there.
    for (auto it = record->begin(); it != record->end();) {
        it = isPlainValue(*it) ? std::next(it) : record->erase(it);
    }
    return {std::move(*record)};
}

// Before a store replaces a record that could not be read, the file is kept once beside it:
// after a change of key or device id, or a folder carried to a new machine, nothing is lost.
void Storage::keepUnreadable(std::string_view name, std::string_view problem) const {
    const fs::path path = documents_ / name;
    if (engine::Files::refusesTarget(path)) return;  // only a file can be kept
    fs::path kept = path;
    kept += ".unreadable";
    const std::string record = "record file " + path.string() + " " + std::string(problem);
    if (::link(path.c_str(), kept.c_str()) == 0) {
        engine::log(engine::LogLevel::warning, record, "; it is kept as ", kept.string());
    } else if (errno == EEXIST) {
        noteOnce(record + " and is replaced; " + kept.string() + " keeps an earlier one");
    } else if (auto content = engine::Files::read(path, 64 << 20);
               content && engine::Files::writeAtomic(kept, *content)) {
        // A file system without hard links: a copy serves.
        engine::log(engine::LogLevel::warning, record, "; it is kept as ", kept.string());
    } else {
        noteOnce(record + " and could not be kept as " + kept.string());
    }
}

void Storage::noteOnce(std::string problem) const {
    if (noted_.insert(problem).second) engine::log(engine::LogLevel::warning, problem);
}

std::optional<std::string> Storage::encrypt(std::optional<std::string_view> text) const {
    return encipher(storageKey_, text);
}

std::optional<std::string> Storage::decrypt(std::optional<std::string_view> text) const {
    return decipher(storageKey_, text);
}

std::optional<std::string> Storage::encryptCon(std::optional<std::string_view> text) const {
    return encipher(cloudKey_, text);
}

std::optional<std::string> Storage::decryptCon(std::optional<std::string_view> text) const {
    return decipher(cloudKey_, text);
}

void Preferences::loadPref() {
    settings = preferencesFor(storage_.loadTable(kPrefFile));
}

void Preferences::savePref() {
    storage_.saveTable(settings, kPrefFile);
}

}  // namespace shell
