// The web tab with its three sites loaded, as the app keeps them: three web
// views of the app's configuration, one shown. Measures a switch between two
// loaded sites (requests that reach the servers, time to the first frame
// painted after it, frames until the page is drawn) and the memory of the
// process with its WebKit processes: PSS and RSS summed over the process
// tree from /proc, and the tree's own pages, each counted once (pagemap),
// beside the same figures of WebKitGTK alone showing the same pages in the
// same process model (WebKitFloorProbe, run as a child and measured the
// same way in the same run). PSS splits a page shared with WebKit processes
// elsewhere on the machine, so it moves with what else runs; the tree's own
// pages do not. Reading physical frames needs root.
//
// Needs a display (run it the way the README says, under Xvfb) and no
// network beyond 127.0.0.1.

#include "PageVisibility.h"
#include "support/TempFolder.h"

#include "../tools/service-sim/ServicePages.h"
#include "platform/gtk/Screenshot.h"
#include "platform/gtk/web/WebKitEngine.h"
#include "platform/process/ProcessReader.h"
#include "platform/ui/ViewController.h"
#include "platform/web/WebView.h"
#include "web/WebHost.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the main loop, sleeping in it as the app does, until `done` or the
// timeout; a spinning loop would take a core from the web process.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    bool timedOut = false;
    guint timer = g_timeout_add(static_cast<guint>(timeout.count()), +[](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return gboolean(G_SOURCE_REMOVE);
    }, &timedOut);
    // Conditions that other threads change (the servers' counts) are looked
    // at again at least every 5 ms.
    guint poll = g_timeout_add(5, +[](gpointer) { return gboolean(G_SOURCE_CONTINUE); }, nullptr);
    while (!done() && !timedOut)
        g_main_context_iteration(nullptr, TRUE);
    if (!timedOut)
        g_source_remove(timer);
    g_source_remove(poll);
    return done();
}

// One site on 127.0.0.1, counting every request it answers.
class Site {
public:
    explicit Site(std::string html)
    {
        server_.set_keep_alive_max_count(1);
        server_.Get("/", [this, html = std::move(html)](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content(html, "text/html; charset=utf-8");
        });
        server_.Get(R"(/.*)", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.status = 404;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
    }
    ~Site()
    {
        server_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    std::atomic<int> requests { 0 };

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// The libraries that weigh most in the tree: WebKit's, Mesa's software
// renderer with LLVM (WebKit's EGL set-up loads it even with compositing
// off), and the speech synthesiser's voices that libwebkitgtk links.
constexpr const char* largeLibraries[] = { "libwebkitgtk-", "libLLVM", "swrast_dri", "libflite" };

// A library's resident pages in one process: the ones the process copied
// (its relocated data, what it wrote) and the ones it shares with the
// file's page cache.
struct LibraryPages {
    long copiedKiB = 0;
    long sharedKiB = 0;
};

struct Kind {
    int count = 0;
    long pssKiB = 0;
    std::map<std::string, LibraryPages> libraries;
};

struct Memory {
    long pssKiB = 0;
    long rssKiB = 0;
    // Every page of the tree once (none without root), and of each of the
    // large libraries.
    std::optional<long> treeKiB;
    std::map<std::string, std::optional<long>> libraryTreeKiB;
    int processes = 0;
    // How many processes of each name, their PSS and their pages of the
    // large libraries.
    std::map<std::string, Kind> names;
};

void addLibraryPages(pid_t pid, Kind& kind)
{
    static const long pageKiB = sysconf(_SC_PAGESIZE) / 1024;
    for (const char* library : largeLibraries) {
        auto pages = platform::mappedPages(pid, library);
        for (const auto& page : pages.value_or(std::vector<platform::MappedPage> {})) {
            auto& counts = kind.libraries[library];
            (page.shared ? counts.sharedKiB : counts.copiedKiB) += pageKiB;
        }
    }
}

// The process and every descendant.
Memory treeMemory(pid_t root)
{
    Memory memory;
    std::vector<pid_t> pids;
    for (const auto& process : platform::processTree(root)) {
        long pss = platform::proportionalKiB(process.pid);
        memory.pssKiB += pss;
        memory.rssKiB += platform::residentKiB(process.pid);
        ++memory.processes;
        auto& kind = memory.names[process.name];
        ++kind.count;
        kind.pssKiB += pss;
        addLibraryPages(process.pid, kind);
        pids.push_back(process.pid);
    }
    memory.treeKiB = platform::distinctPagesKiB(pids);
    for (const char* library : largeLibraries)
        memory.libraryTreeKiB[library] = platform::distinctPagesKiB(pids, library);
    return memory;
}

// Starts the program of `words[0]` with those arguments, its standard output
// read from `output`; -1 when it cannot be.
pid_t startWithOutput(std::vector<std::string> words, FILE** output)
{
    std::vector<char*> arguments;
    for (auto& word : words)
        arguments.push_back(word.data());
    arguments.push_back(nullptr);
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        execv(arguments[0], arguments.data());
        _exit(127);
    }
    close(ends[1]);
    *output = child > 0 ? fdopen(ends[0], "r") : nullptr;
    if (!*output)
        close(ends[0]);
    return child;
}

// WebKitGTK alone (WebKitFloorProbe) showing the pages at `urls` in the same
// window and process model, measured once it says its pages have settled,
// then ended. None when it could not show them.
std::optional<Memory> floorMemory(const std::vector<std::string>& urls, bool cover, const std::filesystem::path& folder)
{
    std::vector<std::string> words { ZEL_FLOOR_PROBE_EXECUTABLE, cover ? "cover" : "hide", folder.string() };
    words.insert(words.end(), urls.begin(), urls.end());
    FILE* said = nullptr;
    pid_t probe = startWithOutput(std::move(words), &said);
    if (probe <= 0)
        return std::nullopt;
    std::optional<Memory> memory;
    char line[32] = {};
    if (said && std::fgets(line, sizeof line, said) && std::string(line) == "settled\n")
        memory = treeMemory(probe);
    if (said)
        std::fclose(said);
    kill(probe, SIGTERM);
    waitpid(probe, nullptr, 0);
    return memory;
}

std::string mib(const std::optional<long>& kib)
{
    if (!kib)
        return "not readable (needs root)";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", *kib / 1024.0);
    return text;
}

void printKinds(const Memory& memory)
{
    for (const auto& [name, kind] : memory.names)
        std::printf("  %-16s ×%-2d %7.1f MiB\n", name.c_str(), kind.count, kind.pssKiB / 1024.0);
}

void printLibraries(const Memory& memory)
{
    for (const char* library : largeLibraries) {
        std::printf("  %-14s %s:", library, mib(memory.libraryTreeKiB.at(library)).c_str());
        for (const auto& [name, kind] : memory.names) {
            auto pages = kind.libraries.find(library);
            if (pages != kind.libraries.end())
                std::printf("  %s %.1f / %.1f", name.c_str(), pages->second.copiedKiB / 1024.0, pages->second.sharedKiB / 1024.0);
        }
        std::printf("\n");
    }
}

// Whether the widget's window draws more than one colour for it now: a page
// that shows something, not an empty view.
bool drawsSomething(GtkWidget* widget)
{
    auto image = gtkui::Screenshot::capture(widget);
    return image && !image->isOneColour();
}

// Times of one frame after a switch: when the clock started the frame's
// layout and when it finished painting.
struct Frame {
    Clock::time_point layout;
    Clock::time_point painted;
    // The main thread's own CPU time at those moments: what is left of the
    // frame's work is waiting for the web process.
    double layoutCpuMs = 0;
    double paintedCpuMs = 0;
    bool started = false;
    bool done = false;
};

double threadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

}

int main(int argc, char** argv)
{
    // hide: the sites not shown are hidden (unmapped), as a renderer that
    // maps the model's hidden flag onto GTK's visibility does.
    // cover: all three stay mapped in one grid cell and the ones not shown
    // are fully transparent and take no input.
    bool cover = argc > 2 && std::string(argv[2]) == "cover";
    int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    gtk_init();
    test::TempFolder root { "zel-webkit-bench" };
    gtkui::WebKitEngine::install({ .folders = { (root / "data").string(), (root / "cache").string() }, .captureQuestion = {} });

    sim::ServicePages pages("msg.test");
    // The web tab's three sites, then the support tab's page, which stays
    // hidden while the sites are switched.
    Site sites[4] { Site(pages.website()), Site(pages.console()), Site(pages.assistant()), Site(pages.supportPage()) };
    std::vector<std::string> urls;
    for (auto& site : sites)
        urls.push_back(site.url());
    // WebKit alone first, ended before the app's views start, so that the
    // two trees never run at once.
    auto webKitAlone = floorMemory(urls, cover, root / "floor");
    if (!webKitAlone) {
        std::fprintf(stderr, "WebKitFloorProbe did not show the pages\n");
        return 1;
    }

    auto owner = std::make_shared<ui::ViewController>();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window), 390, 844);
    GtkWidget* container = gtk_grid_new();
    gtk_window_set_child(GTK_WINDOW(window), container);
    gtk_window_present(GTK_WINDOW(window));

    Memory before = treeMemory(getpid());
    std::vector<std::shared_ptr<WebHost>> hosts;
    std::vector<std::shared_ptr<ui::WebView>> views;
    std::vector<GtkWidget*> widgets;
    for (auto& site : sites) {
        hosts.push_back(std::make_shared<WebHost>(owner, false));
        views.push_back(hosts.back()->makeWebView());
        auto* engine = gtkui::WebKitEngine::of(*views.back());
        widgets.push_back(engine->widget());
        gtk_grid_attach(GTK_GRID(container), engine->widget(), 0, 0, 1, 1);
        for (auto* other : widgets)
            showPage(other, other == widgets.back(), cover);
        views.back()->load({ site.url() });
        WebKitWebView* page = engine->webView();
        if (!runUntil([&] { return !webkit_web_view_is_loading(page) && webkit_web_view_get_title(page); }, 30s)) {
            std::fprintf(stderr, "a site did not load\n");
            return 1;
        }
    }
    // Let the pages settle (layout, fonts, images) before measuring.
    runUntil([] { return false; }, 2s);
    Memory loaded = treeMemory(getpid());
    auto requests = [&] { return sites[0].requests + sites[1].requests + sites[2].requests + sites[3].requests; };
    int requestsBefore = requests();

    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    double frameMs = 1000.0 / 60;
    std::vector<double> work;
    std::vector<double> workCpu;
    std::vector<double> latency;
    std::vector<double> redraw;
    int drawnAtFirstFrame = 0;
    int shown = 3;
    // The work of one frame the action causes, layout to painted.
    auto measureFrame = [&](const std::function<void()>& action, Clock::time_point* actedAt) {
        Frame frame;
        auto start = G_CALLBACK(+[](Frame* f) {
            if (!f->started) {
                f->started = true;
                f->layout = Clock::now();
                f->layoutCpuMs = threadCpuMs();
            }
        });
        // A frame that needs no layout starts at its paint.
        gulong layout = g_signal_connect_swapped(clock, "layout", start, &frame);
        gulong paint = g_signal_connect_swapped(clock, "paint", start, &frame);
        gulong painted = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](Frame* f) {
            if (f->started && !f->done) {
                f->done = true;
                f->painted = Clock::now();
                f->paintedCpuMs = threadCpuMs();
            }
        }), &frame);
        *actedAt = Clock::now();
        action();
        runUntil([&] { return frame.done; }, 5s);
        g_signal_handler_disconnect(clock, layout);
        g_signal_handler_disconnect(clock, paint);
        g_signal_handler_disconnect(clock, painted);
        return frame;
    };
    for (int round = 0; round < rounds; ++round) {
        int next = round % 2;
        Clock::time_point switchedAt;
        Frame frame = measureFrame([&] {
            showPage(widgets[shown], false, cover);
            showPage(widgets[next], true, cover);
        }, &switchedAt);
        shown = next;
        // The switch's own work: what the main thread did for the frame, from
        // its layout to the end of its paint. The wait for the frame tick
        // before it is the clock's, not the switch's.
        work.push_back(std::chrono::duration<double, std::milli>(frame.painted - frame.layout).count());
        workCpu.push_back(frame.paintedCpuMs - frame.layoutCpuMs);
        latency.push_back(std::chrono::duration<double, std::milli>(frame.painted - switchedAt).count());
        drawnAtFirstFrame += drawsSomething(widgets[next]);
        // Between switches the user looks at the page for a moment.
        runUntil([] { return false; }, 200ms);
        // For comparison: a frame that only paints the shown page again.
        Clock::time_point redrawnAt;
        Frame again = measureFrame([&] { gtk_widget_queue_draw(widgets[shown]); }, &redrawnAt);
        redraw.push_back(std::chrono::duration<double, std::milli>(again.painted - again.layout).count());
        runUntil([] { return false; }, 100ms);
    }
    int requestsAfter = requests();
    Memory after = treeMemory(getpid());

    std::sort(work.begin(), work.end());
    std::sort(workCpu.begin(), workCpu.end());
    std::sort(redraw.begin(), redraw.end());
    std::sort(latency.begin(), latency.end());
    double worst = work.back();
    std::printf("switches: %d between two loaded sites (the third and the support page loaded, not shown); pages not shown are %s\n", rounds,
                cover ? "covered (mapped, transparent)" : "hidden (unmapped)");
    std::printf("requests reaching the servers during the switches: %d (goal 0)\n", requestsAfter - requestsBefore);
    std::printf("work of the frame that shows the other site (layout to painted): median %.2f ms, worst %.2f ms "
                "(goal: median under one frame, %.1f ms, worst under two)\n", work[work.size() / 2], worst, frameMs);
    std::printf("  of which the main thread's own CPU time: median %.2f ms, worst %.2f ms (the rest waits for the web process to paint the page)\n",
                workCpu[workCpu.size() / 2], workCpu.back());
    std::printf("switch to that frame painted, waiting for the frame tick included: median %.2f ms, worst %.2f ms\n",
                latency[latency.size() / 2], latency.back());
    std::printf("a frame that only paints the shown page again (software rendering under Xvfb): median %.2f ms, worst %.2f ms\n",
                redraw[redraw.size() / 2], redraw.back());
    std::printf("page drawn in that first frame: %d of %d\n", drawnAtFirstFrame, rounds);
    std::printf("memory before any web view: PSS %.1f MiB, RSS %.1f MiB, tree's own pages %s, %d processes\n",
                before.pssKiB / 1024.0, before.rssKiB / 1024.0, mib(before.treeKiB).c_str(), before.processes);
    std::printf("memory with three sites and the support page loaded: PSS %.1f MiB, RSS %.1f MiB, tree's own pages %s, "
                "%d processes (app and WebKit)\n",
                loaded.pssKiB / 1024.0, loaded.rssKiB / 1024.0, mib(loaded.treeKiB).c_str(), loaded.processes);
    std::printf("memory after the switches: PSS %.1f MiB, RSS %.1f MiB, tree's own pages %s\n", after.pssKiB / 1024.0,
                after.rssKiB / 1024.0, mib(after.treeKiB).c_str());
    std::printf("WebKitGTK alone with the same pages (WebKitFloorProbe): PSS %.1f MiB, RSS %.1f MiB, tree's own pages %s, "
                "%d processes\n",
                webKitAlone->pssKiB / 1024.0, webKitAlone->rssKiB / 1024.0, mib(webKitAlone->treeKiB).c_str(), webKitAlone->processes);
    std::printf("PSS by process kind, three sites and the support page loaded:\n");
    printKinds(loaded);
    std::printf("the same for WebKitGTK alone:\n");
    printKinds(*webKitAlone);
    std::printf("the large libraries, three sites and the support page loaded: in the tree (each page once), and by\n"
                "process what it copied / what it shares with the file:\n");
    printLibraries(loaded);
    constexpr long pssGoalKiB = 180 * 1024;
    std::printf("PSS goal (at most %ld MiB): %s\n", pssGoalKiB / 1024, loaded.pssKiB <= pssGoalKiB ? "met" : "NOT met");
    constexpr double floorGoal = 1.05;
    bool floorMet = false;
    if (loaded.treeKiB && webKitAlone->treeKiB) {
        double ratio = double(*loaded.treeKiB) / double(*webKitAlone->treeKiB);
        floorMet = ratio <= floorGoal;
        std::printf("tree's own pages against WebKit's floor: %.1f / %.1f MiB = %.3f (goal: at most %.2f): %s\n",
                    *loaded.treeKiB / 1024.0, *webKitAlone->treeKiB / 1024.0, ratio, floorGoal, floorMet ? "met" : "NOT met");
    } else {
        std::printf("tree's own pages against WebKit's floor: not readable (needs root): NOT met\n");
    }
    bool met = requestsAfter == requestsBefore && work[work.size() / 2] < frameMs && worst < 2 * frameMs
        && drawnAtFirstFrame == rounds && loaded.pssKiB <= pssGoalKiB && floorMet;
    std::printf("goal %s\n", met ? "met" : "NOT met");

    views.clear();
    hosts.clear();
    gtk_window_destroy(GTK_WINDOW(window));
    return met ? 0 : 1;
}
