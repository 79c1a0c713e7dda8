// Protected storage: one file per record in the documents directory, holding one line of Base64
// over AES-128-CBC of deviceID + "|" + the record's JSON. Saves are atomic.
//
// Nothing the player earned is lost without a word:
// - a store that fails is reported once per record and reason (until one succeeds), on standard
//   error and to the store-failure listener (the player's toast), and the record it tried to
//   store stays the process's current copy: every later load of it gives that copy, so the next
//   store that succeeds writes what the player earned;
// - a record file that cannot be read (another device's or key's, or damaged) is kept once
//   beside the records as "<name>.unreadable" before a store replaces it, saying which it was.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "shell/records.h"

namespace shell {

class Storage {
  public:
    Storage(std::filesystem::path documentsDir, std::string deviceID, std::string storageKey,
            std::string cloudKey);

    // False when the file could not be written; the previous file then stays whole. Records hold
    // numbers, texts and true/false: fields of any other kind are not written.
    bool saveTable(const Record& record, std::string_view name);
    // Nothing for a missing, foreign, damaged, huge or non-object file, or one that is not a
    // regular file; the fields of a record are numbers, texts and true/false only.
    std::optional<Record> loadTable(std::string_view name) const;

    // The file cipher (storageKey) and the cloud-payload cipher (cloudKey). Given nothing, or a
    // text that does not decipher, each gives nothing.
    std::optional<std::string> encrypt(std::optional<std::string_view> text) const;
    std::optional<std::string> decrypt(std::optional<std::string_view> text) const;
    std::optional<std::string> encryptCon(std::optional<std::string_view> text) const;
    std::optional<std::string> decryptCon(std::optional<std::string_view> text) const;

    const std::filesystem::path& documentsDir() const { return documents_; }
    const std::string& deviceID() const { return deviceID_; }

    // Called with the record's name and the reason each time a failed store is reported.
    using StoreFailureListener = std::function<void(std::string_view name, std::string_view why)>;
    void setStoreFailureListener(StoreFailureListener listener) {
        storeFailed_ = std::move(listener);
    }

  private:
    struct FileRead {
        std::optional<Record> record;
        // When a file is there but gave no record, what is wrong with it, after its path:
        // "belongs to another device or key", "is damaged", "cannot be read (...)".
        std::string problem;
    };
    FileRead readFile(std::string_view name) const;
    void keepUnreadable(std::string_view name, std::string_view problem) const;
    void noteOnce(std::string problem) const;

    std::filesystem::path documents_;
    std::string deviceID_, storageKey_, cloudKey_;
    StoreFailureListener storeFailed_;
    std::map<std::string, Record, std::less<>> unsaved_;            // records whose store failed
    std::map<std::string, std::string, std::less<>> failedStores_;  // record -> reason reported
    mutable std::set<std::string, std::less<>> noted_;              // problems reported once
};

// The shared preferences: `settings` is the one in-memory copy of record "pref".
class Preferences {
  public:
    explicit Preferences(Storage& storage) : storage_(storage) {}

    Record settings = defaultPreferences();

    void loadPref();
    void savePref();
    bool sound() const { return boolField(settings, "sound", true); }

  private:
    Storage& storage_;
};

}  // namespace shell
