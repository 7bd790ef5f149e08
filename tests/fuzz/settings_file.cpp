// Any bytes as the settings file when the store opens: it never crashes; a
// JSON object is read as it is, anything else is moved aside whole to
// "<name>.corrupt" and the store starts empty. Each input gets a fresh
// folder state inside one temporary folder per process.

#include "Property.h"

#include "platform/json/JsonReader.h"
#include "platform/store/SettingsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Above this size the store may refuse a file unread; below it the rules of
// the header hold as they are.
constexpr std::size_t checkedBytes = 1 << 20;

// Made on first use, removed when the process exits normally.
struct TemporaryFolder {
    fs::path path;

    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "zel-fuzz-settings.XXXXXX").string();
        require(::mkdtemp(pattern.data()) != nullptr, "a temporary folder can be made");
        path = pattern;
    }
    ~TemporaryFolder()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

const fs::path& folder()
{
    static const TemporaryFolder made;
    return made.path;
}

void write(const fs::path& file, std::span<const std::uint8_t> bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    require(out.good(), "the input is written to the settings file");
}

std::string contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

void checkReadAsIs(const platform::SettingsStore& store, const json& object)
{
    for (const auto& [key, value] : object.items()) {
        require(store.value(key) == value, "value reads the file's member");
        require(store.text(key) == platform::textValue(value), "text reads the member as textValue does");
        require(store.integer(key) == platform::integerValue(value).value_or(0),
                "integer reads the member as integerValue does");
        require(store.textArray(key) == platform::textArrayValue(value),
                "textArray reads the member as textArrayValue does");
    }
}

void checkEmpty(const platform::SettingsStore& store)
{
    for (const char* key : { "tab", "site", "robots", "last_ip", "" })
        require(!store.value(key) && !store.text(key) && store.integer(key) == 0 && !store.textArray(key),
                "a store whose file was moved aside starts empty");
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const fs::path file = folder() / "settings.json";
    const fs::path corrupt = folder() / "settings.json.corrupt";
    write(file, bytes);

    { // The store, and the thread that writes for it, end before the folder is emptied.
        platform::SettingsStore store(file);
        if (size < checkedBytes) {
            if (auto object = platform::parseObject(bytes)) {
                require(fs::exists(file) && !fs::exists(corrupt), "a JSON object file stays where it is");
                checkReadAsIs(store, *object);
            } else {
                require(!fs::exists(file), "a file that is no JSON object is moved away");
                require(contents(corrupt) == std::string(bytes.begin(), bytes.end()),
                        "it is kept whole as <name>.corrupt");
                checkEmpty(store);
            }
        }
    }

    for (const auto& entry : fs::directory_iterator(folder()))
        fs::remove_all(entry.path());
    return 0;
}
