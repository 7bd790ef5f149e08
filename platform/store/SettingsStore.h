#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The app's settings: a few small values under short text keys ("tab",
// "site", "robots", "last_ip"), kept in memory and in one JSON object file.
//
// Every operation may be called from any thread and returns at once with its
// result; nothing is asynchronous. Reads come from memory. Each write
// changes memory first, then replaces the whole file before returning: the
// new contents go to a temporary file beside it, which is flushed to disk and
// renamed over the old one, and the folder is flushed too. A crash or power
// cut at any moment therefore leaves either the old file or the new one,
// never a mix. One process owns the file; two processes writing the same
// file would each keep their own view.
//
// A file that is not a JSON object when the store opens, or that is over
// 1 MiB, is never thrown away: it is renamed to "<name>.corrupt" (or
// "<name>.corrupt-N" when that name is taken) and the store starts empty.
// Only a regular file is read, opened without blocking: anything else in its
// place (a folder, a FIFO, a device), a file that cannot be read, or a
// corrupt one that cannot be moved aside, is left untouched and the store
// keeps its values in memory only.
//
// A settings file that is a symbolic link (to a file kept with other
// dotfiles, say) is read through the link, and written and set aside where
// the link points, so the link stays.
//
// Typing: a read of a key that holds another type gives the absent answer
// (nullopt, or 0 for integer()). An integer is a JSON number with an
// integral value in the signed 64-bit range, so 3 and 3.0 both read as 3.
// Texts are UTF-8; ill-formed sequences are stored as U+FFFD, in memory as
// on disk, so a value reads back the same before and after a restart.
class SettingsStore {
public:
    // Opens (or will create) the settings file at `file`. Missing folders are
    // made on the first write, readable by the user only.
    explicit SettingsStore(std::filesystem::path file);

    // $XDG_CONFIG_HOME/zel-nivra/settings.json, or ~/.config/... when the
    // variable is unset.
    static std::filesystem::path defaultPath();

    const std::filesystem::path& file() const { return file_; }

    // The integer under `key`, or 0 when there is none.
    std::int64_t integer(std::string_view key) const;
    std::optional<std::string> text(std::string_view key) const;
    // Present only when the value is an array whose elements are all texts.
    std::optional<std::vector<std::string>> textArray(std::string_view key) const;
    // Any value, as stored.
    std::optional<nlohmann::json> value(std::string_view key) const;

    // Writers. Each returns true once everything the store holds is safely on
    // disk. False means the file could not be written (no space, read-only
    // folder, a file where the folder should be, an unreadable settings file
    // we must not replace): the value is still set in memory, the file keeps
    // its earlier contents, and the next successful write saves both.
    [[nodiscard]] bool setInteger(std::string_view key, std::int64_t value);
    [[nodiscard]] bool setText(std::string_view key, std::string value);
    [[nodiscard]] bool setTextArray(std::string_view key, std::vector<std::string> value);
    // Also false, and nothing changes, for a value that has no JSON text
    // (a default-constructed "discarded" json).
    [[nodiscard]] bool setValue(std::string_view key, nlohmann::json value);
    [[nodiscard]] bool remove(std::string_view key);

private:
    void load();
    [[nodiscard]] bool moveAside();
    void removeStaleTemporaries() const;
    [[nodiscard]] bool store(std::string_view key, nlohmann::json value);
    [[nodiscard]] bool persist(std::string contents) const;
    const nlohmann::json* find(std::string_view key) const;

    const std::filesystem::path file_;
    // Guards values_ and writable_; held briefly, never across disk I/O, so
    // readers do not wait for a flush.
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    // False when an existing file must not be replaced (see above).
    bool writable_ = true;
    // Taken before mutex_ by every writer, so files reach the disk in the
    // order their contents were taken and a newer file is never replaced by
    // an older one.
    std::mutex writeMutex_;
};

}
