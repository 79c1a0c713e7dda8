// Protected storage: one file per record in the documents directory, holding one line of Base64
// over AES-128-CBC of deviceID + "|" + the record's JSON. Saves are atomic.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/records.h"

namespace shell {

class Storage {
  public:
    Storage(std::filesystem::path documentsDir, std::string deviceID, std::string storageKey,
            std::string cloudKey);

    // False when the file could not be written; the previous file then stays whole.
    bool saveTable(const Record& record, std::string_view name) const;
    // Nothing for a missing, foreign, damaged, huge or non-object file.
    std::optional<Record> loadTable(std::string_view name) const;

    // The file cipher (storageKey) and the cloud-payload cipher (cloudKey). Given nothing, or a
    // text that does not decipher, each gives nothing.
    std::optional<std::string> encrypt(std::optional<std::string_view> text) const;
    std::optional<std::string> decrypt(std::optional<std::string_view> text) const;
    std::optional<std::string> encryptCon(std::optional<std::string_view> text) const;
    std::optional<std::string> decryptCon(std::optional<std::string_view> text) const;

    const std::filesystem::path& documentsDir() const { return documents_; }
    const std::string& deviceID() const { return deviceID_; }

  private:
    std::filesystem::path documents_;
    std::string deviceID_, storageKey_, cloudKey_;
};

// The shared preferences: `settings` is the one in-memory copy of record "pref".
class Preferences {
  public:
    explicit Preferences(const Storage& storage) : storage_(storage) {}

    Record settings = defaultPreferences();

    void loadPref();
    void savePref() const;
    bool sound() const { return boolField(settings, "sound", true); }

  private:
    const Storage& storage_;
};

}  // namespace shell
