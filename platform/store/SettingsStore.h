#pragma once

#include "platform/base/Result.h"
#include "platform/dispatch/SerialQueue.h"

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
// Every operation may be called from any thread and returns at once. Reads
// come from memory. Each write changes memory at once; the file follows on
// the store's own thread, so no caller (the main thread above all) ever
// waits for a disk: a flushed write takes a few milliseconds on an idle disk
// and tens on a busy one (bench/SettingsWriteBench). The file is replaced
// whole: the contents go to a temporary file beside it, which is flushed to
// disk and renamed over the old one, and the folder is flushed too. A crash
// or power cut at any moment therefore leaves either an old file or a newer
// one, never a mix; writes that come quickly one after another may reach
// the disk as one. One process owns the file; two processes writing the same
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
// the link pointed when the store opened, so the link stays; the folder it
// points into must exist, as the store makes only its own folder.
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

    // Writers: the value is set in memory at once and written to the file
    // soon after. A value that has no JSON text (a default-constructed
    // "discarded" json) is refused and nothing changes.
    void setInteger(std::string_view key, std::int64_t value);
    void setText(std::string_view key, std::string value);
    void setTextArray(std::string_view key, std::vector<std::string> value);
    void setValue(std::string_view key, nlohmann::json value);
    void remove(std::string_view key);

    // Waits until everything set so far has been written, and says whether
    // the file now holds it. A Failure (in English, for the developer) means
    // it could not be written (no space, read-only folder, a file where the
    // folder should be, an unreadable settings file we must not replace): the
    // values stay in memory, the file keeps its earlier contents, and the
    // next successful write saves them all. Not from the store's own thread
    // (none of its callers runs there).
    Result<void> flush();

private:
    void load();
    [[nodiscard]] bool moveAside();
    void removeStaleTemporaries() const;
    void store(std::string_view key, nlohmann::json value);
    // Memory has changed: the store's thread writes it out.
    void changed();
    // On the store's thread: writes what memory holds now, unless that is
    // on disk already.
    void persistLatest();
    [[nodiscard]] bool persist(std::string contents) const;
    const nlohmann::json* find(std::string_view key) const;

    const std::filesystem::path file_;
    // The file itself: file_ with its symbolic links followed, once.
    const std::filesystem::path target_;
    // Guards the members below; held briefly, never across disk I/O, so
    // readers and writers do not wait for a flush.
    mutable std::mutex mutex_;
    nlohmann::json values_ = nlohmann::json::object();
    // False when an existing file must not be replaced (see above).
    bool writable_ = true;
    // Counts the changes of values_; the last count the file holds, and
    // whether the last write reached the disk.
    std::uint64_t changes_ = 0;
    std::uint64_t persisted_ = 0;
    bool lastWriteSucceeded_ = true;
    // Runs the writes one at a time, in order, so a newer file is never
    // replaced by an older one. Declared last: it goes first when the store
    // does, finishing the writes already sent while the rest still stands.
    SerialQueue queue_ { "settings" };
};

}
