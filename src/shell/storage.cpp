#include "shell/storage.h"

#include <iterator>
#include <utility>

#include "engine/crypto.h"
#include "engine/files.h"

namespace shell {

namespace {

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

void eraseAll(std::string& text, const std::string& part) {
    if (part.empty()) return;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) {
        text.erase(at, part.size());
    }
}

}  // namespace

Storage::Storage(std::filesystem::path documentsDir, std::string deviceID, std::string storageKey,
                 std::string cloudKey)
    : documents_(std::move(documentsDir)),
      deviceID_(std::move(deviceID)),
      storageKey_(std::move(storageKey)),
      cloudKey_(std::move(cloudKey)) {}

bool Storage::saveTable(const Record& record, std::string_view name) const {
    // A text that is not UTF-8 (a name from outside, say) is stored with replacement characters
    // rather than throwing mid-save.
    const std::string json = record.dump(-1, ' ', false, Record::error_handler_t::replace);
    auto content = encrypt(deviceID_ + "|" + json);
    if (!content) return false;
    return engine::Files::writeAtomic(documents_ / name, *content);
}

std::optional<Record> Storage::loadTable(std::string_view name) const {
    auto content = engine::Files::read(documents_ / name);
    if (!content || content->empty()) return std::nullopt;
    // A line end a text editor may add is fine: the base64 reader skips whitespace at both ends.
    auto plain = decrypt(*content);
    if (!plain || deviceID_.empty() || plain->find(deviceID_) == std::string::npos) {
        return std::nullopt;
    }
    eraseAll(*plain, deviceID_ + "|");
    Record record = Record::parse(*plain, nullptr, false);
    if (record.is_discarded()) return std::nullopt;
    if (record.is_array() && record.empty()) return Record::object();
    if (!record.is_object()) return std::nullopt;
    // Records hold numbers, texts and true/false; a field of any other kind is not there.
    for (auto it = record.begin(); it != record.end();) {
        it = isPlainValue(*it) ? std::next(it) : record.erase(it);
    }
    return record;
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

void Preferences::savePref() const {
    storage_.saveTable(settings, kPrefFile);
}

}  // namespace shell
