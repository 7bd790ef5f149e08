#include "SettingsStore.h"

#include "FileDescriptor.h"

#include "platform/json/JsonReader.h"

#include <glib.h>

#include <cerrno>
#include <future>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

using nlohmann::json;

constexpr const char* temporaryInfix = ".tmp-";
constexpr int maximumCorruptCopies = 1000;
// The app keeps a tab index and a few addresses; a settings file of more is
// not one of ours.
constexpr std::size_t maximumFileBytes = 1 << 20;
// As many links as the kernel follows in one path.
constexpr int maximumLinkHops = 40;

struct FreeText {
    void operator()(gchar* text) const { g_free(text); }
};

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

enum class ReadOutcome { Read, Missing, TooLarge, Failed };

// Reads the settings file only if it is a regular file (through links) of a
// sane size. It is opened without blocking, so a FIFO or a device in its
// place cannot hold the app's start; such a thing counts as unreadable.
ReadOutcome readAll(const std::filesystem::path& file, std::string& bytes)
{
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    // ENOTDIR: something other than a folder is where the folder should be,
    // so there is no settings file to protect either.
    if (!fd.valid())
        return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::Missing : ReadOutcome::Failed;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return ReadOutcome::Failed;
    char buffer[16384];
    for (;;) {
        // A file may still grow while it is read: the limit holds for what
        // is read, not for what fstat said.
        if (bytes.size() > maximumFileBytes)
            return ReadOutcome::TooLarge;
        ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return ReadOutcome::Failed;
        }
        if (count == 0)
            return ReadOutcome::Read;
        bytes.append(buffer, static_cast<size_t>(count));
    }
}

// The file a path names once its symbolic links are followed (the path
// itself when it is no link, or when the links go round): writes go there,
// so a settings file kept elsewhere and linked in stays linked.
std::filesystem::path linkTarget(std::filesystem::path file)
{
    std::error_code error;
    for (int hop = 0; hop < maximumLinkHops && std::filesystem::is_symlink(file, error); ++hop) {
        auto next = std::filesystem::read_symlink(file, error);
        if (error)
            break;
        file = next.is_absolute() ? next : file.parent_path() / next;
    }
    return file;
}

// Makes a rename in `folder` durable.
bool syncFolder(const std::filesystem::path& folder)
{
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    // Some file systems cannot flush a folder and say so with EINVAL; their
    // renames are as durable as they get.
    return ::fsync(fd.get()) == 0 || errno == EINVAL;
}

// Renames without ever replacing an existing file.
bool renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without RENAME_NOREPLACE: a hard link fails on an
    // existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

// A value with ill-formed UTF-8 replaced, exactly as it will read back from
// the file; absent for a value that has no JSON text at all.
std::optional<json> asStored(const json& value)
{
    auto parsed = json::parse(value.dump(-1, ' ', false, json::error_handler_t::replace), nullptr, false);
    if (parsed.is_discarded())
        return std::nullopt;
    return parsed;
}

}

namespace {

// A relative name would leave the file without a folder to create, scan and
// flush, so it is resolved against the working folder once, at opening.
std::filesystem::path resolvedPath(std::filesystem::path file)
{
    std::error_code error;
    auto resolved = std::filesystem::absolute(file, error);
    return error ? file : resolved;
}

}

SettingsStore::SettingsStore(std::filesystem::path file)
    : file_(resolvedPath(std::move(file)))
    , target_(linkTarget(file_))
{
    load();
    removeStaleTemporaries();
}

std::filesystem::path SettingsStore::defaultPath()
{
    return std::filesystem::path(g_get_user_config_dir()) / "zel-nivra" / "settings.json";
}

void SettingsStore::load()
{
    std::string bytes;
    switch (readAll(file_, bytes)) {
    case ReadOutcome::Missing:
        return;
    case ReadOutcome::Failed:
        // We cannot tell what is in it, so we must not replace it.
        writable_ = false;
        return;
    case ReadOutcome::Read:
        if (auto parsed = parseObject(bytes)) {
            values_ = std::move(*parsed);
            return;
        }
        break;
    case ReadOutcome::TooLarge:
        break;
    }
    // Not ours as it is, but never thrown away.
    if (!moveAside())
        writable_ = false;
}

bool SettingsStore::moveAside()
{
    // The file itself goes aside, not a link to it.
    const std::filesystem::path& file = target_;
    std::string base = file.string() + ".corrupt";
    for (int copy = 1; copy <= maximumCorruptCopies; ++copy) {
        std::string target = copy == 1 ? base : base + "-" + std::to_string(copy);
        if (renameNoReplace(file, target)) {
            syncFolder(file.parent_path());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void SettingsStore::removeStaleTemporaries() const
{
    // A write interrupted by a crash leaves its temporary file behind. Only
    // this store writes temporaries of this name, and it is not writing yet.
    std::error_code error;
    const std::filesystem::path& file = target_;
    const std::string prefix = file.filename().string() + temporaryInfix;
    for (std::filesystem::directory_iterator it(file.parent_path(), error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            ::unlink(it->path().c_str());
    }
}

const json* SettingsStore::find(std::string_view key) const
{
    auto found = values_.find(key);
    return found == values_.end() ? nullptr : &*found;
}

std::int64_t SettingsStore::integer(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const auto* found = find(key);
    return found ? integerValue(*found).value_or(0) : 0;
}

std::optional<std::string> SettingsStore::text(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const auto* found = find(key);
    return found ? textValue(*found) : std::nullopt;
}

std::optional<std::vector<std::string>> SettingsStore::textArray(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const auto* found = find(key);
    return found ? textArrayValue(*found) : std::nullopt;
}

std::optional<json> SettingsStore::value(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    const auto* found = find(key);
    return found ? std::optional<json>(*found) : std::nullopt;
}

void SettingsStore::setInteger(std::string_view key, std::int64_t value)
{
    store(key, json(value));
}

void SettingsStore::setText(std::string_view key, std::string value)
{
    store(key, json(std::move(value)));
}

void SettingsStore::setTextArray(std::string_view key, std::vector<std::string> value)
{
    store(key, json(std::move(value)));
}

void SettingsStore::setValue(std::string_view key, json value)
{
    store(key, std::move(value));
}

void SettingsStore::remove(std::string_view key)
{
    {
        std::lock_guard lock(mutex_);
        if (auto found = values_.find(key); found != values_.end())
            values_.erase(found);
        ++changes_;
    }
    changed();
}

void SettingsStore::store(std::string_view key, json value)
{
    // Key and value are stored as they will read back after a restart.
    json entry = json::object();
    entry[std::string(key)] = std::move(value);
    auto stored = asStored(entry);
    if (!stored)
        return;
    auto item = stored->begin();
    {
        std::lock_guard lock(mutex_);
        values_[item.key()] = std::move(item.value());
        ++changes_;
    }
    changed();
}

void SettingsStore::changed()
{
    // The store outlives its queue's tasks: the queue finishes them before
    // the rest of the store goes.
    queue_.async([this] { persistLatest(); });
}

void SettingsStore::persistLatest()
{
    std::string contents;
    std::uint64_t changes;
    {
        std::lock_guard lock(mutex_);
        if (!writable_) {
            lastWriteSucceeded_ = false;
            return;
        }
        // A later change sent its own write; the first of them to run takes
        // everything, and the rest find nothing new.
        if (persisted_ == changes_)
            return;
        changes = changes_;
        // Everything in memory is valid UTF-8 by now, so the strict dump
        // cannot meet an error.
        contents = values_.dump(2) + "\n";
    }
    bool written = persist(std::move(contents));
    std::lock_guard lock(mutex_);
    lastWriteSucceeded_ = written;
    if (written)
        persisted_ = changes;
}

Result<void> SettingsStore::flush()
{
    std::promise<void> done;
    queue_.async([&done] { done.set_value(); });
    done.get_future().wait();
    std::lock_guard lock(mutex_);
    if (!writable_)
        return Failure { "the settings file could not be read, so it is not replaced" };
    if (!lastWriteSucceeded_ || persisted_ != changes_)
        return Failure { "the settings file could not be written" };
    return {};
}

bool SettingsStore::persist(std::string contents) const
{
    // Where the link pointed when the store opened: a link pointed elsewhere
    // later (in a folder others may write to) redirects no write. Only the
    // app's own folder is ever made, never the folders of a link's target.
    const std::filesystem::path& file = target_;
    const std::filesystem::path folder = file.parent_path();
    if (file == file_ && g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return false;

    std::string temporary = file.string() + temporaryInfix + "XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    bool written = writeAll(fd.get(), contents) && ::fsync(fd.get()) == 0;
    written = fd.close() && written;
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return syncFolder(folder);
}

}
