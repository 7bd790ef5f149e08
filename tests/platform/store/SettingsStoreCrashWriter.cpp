// Helper of SettingsStoreTest: rewrites "counter" in a loop, one higher each
// time, and after each write that is on disk reports the new value on stdout
// as one line. The test kills it with SIGKILL at random moments.
#include "platform/store/SettingsStore.h"

#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    platform::SettingsStore store(argv[1]);
    std::int64_t counter = store.integer("counter");
    // Bounded, so a helper whose test died cannot run on; the test kills it
    // long before.
    for (int i = 0; i < 1000000; ++i) {
        ++counter;
        store.setInteger("counter", counter);
        if (!store.flush())
            return 2;
        std::string line = std::to_string(counter) + "\n";
        if (::write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 3;
    }
    return 0;
}
