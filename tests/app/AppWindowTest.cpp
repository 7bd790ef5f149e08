// The app in real GTK windows: its first frame, the tab bar's colours, the
// remembered tab and window size across launches (in this process and as a
// new process), one running instance at a time, and the app installed under
// a prefix of its own.
#include "platform/gtk/GtkTestApp.h"

#include "support/RunLoop.h"
#include "support/SimulatorProcess.h"
#include "support/TempFolder.h"

#include "app/AppDelegate.h"
#include "app/WindowMemory.h"
#include "robots/RobotTabController.h"

#include "Common/AppSettings.h"
#include "Common/Palette.h"
#include "Common/SettingsKeys.h"

#include "platform/gtk/Screenshot.h"
#include "platform/gtk/TabBarHost.h"
#include "platform/gtk/ViewPeer.h"
#include "platform/ui/Application.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <atspi/atspi.h>

#include <glib/gstdio.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>

namespace {

using test::runUntil;
using namespace std::chrono_literals;

// The bytes 169, 139 and 255 are A9, 8B and FF in hex. The colour is written out here instead of
// being read from the app, so a changed tint in the app fails the pixel checks.
constexpr ui::Color selectedTint { 169, 139, 255 };

// One launched app and the ways into it. The delegate is owned, while bar and window are borrowed
// pointers that are good only as long as the app's window lives.
struct Launched {
    std::unique_ptr<AppDelegate> delegate = std::make_unique<AppDelegate>();
    std::shared_ptr<ui::TabBarController> tabs;
    gtkui::TabBarHost* bar = nullptr;
    GtkWidget* window = nullptr;
};

// The app as the launch makes it, with its first frame drawn.
Launched launch()
{
    test::gtkRenderer();
    Launched app;
    EXPECT_TRUE(app.delegate->didFinishLaunching(ui::Application::shared(), {}));
    auto& window = *app.delegate->window();
    app.tabs = std::dynamic_pointer_cast<ui::TabBarController>(window.rootViewController());
    // Stays null when the root is not a tab controller or its peer is not a TabBarHost, so tests
    // assert bar before they use it.
    app.bar = app.tabs ? dynamic_cast<gtkui::TabBarHost*>(app.tabs->peer()) : nullptr;
    app.window = test::windowWidget(window);
    bool drawn = false;
    // The callback only raises a flag, and runUntil waits for that flag, so nothing below looks at
    // the window before its first frame.
    test::hostOf(window).whenFirstFrameDrawn([&drawn] { drawn = true; });
    EXPECT_TRUE(runUntil([&] { return drawn; }));
    int width = 0;
    int height = 0;
    // Brings the window to exactly the size the app asked for, so that pixel positions can be
    // counted on: 390 by 844 on a fresh start, or the remembered size on a later launch.
    gtk_window_get_default_size(GTK_WINDOW(app.window), &width, &height);
    EXPECT_TRUE(test::resizeWindow(window, width, height));
    return app;
}

struct ItemPixels {
    int tinted = 0;
    int muted = 0;
};

// Pixels of the selected tint and of muted in each tab item.
std::vector<ItemPixels> itemPixels(const gtkui::Screenshot::Image& image, GtkWidget* bar, GtkWidget* window, int items,
                                   int offsetY = 0)
{
    // Cuts the bar into equal columns, one for each item. With a width of 390 and 3 items a column
    // is 130 wide, so item 1 covers x 130 to 259. The division drops the remainder: at 1100 a
    // column is 366 and the last 2 pixels on the right are not counted.
    auto bounds = test::boundsIn(bar, window);
    std::vector<ItemPixels> pixels;
    int width = static_cast<int>(bounds.size.width) / items;
    for (int i = 0; i < items; ++i) {
        int x = static_cast<int>(bounds.origin.x) + i * width;
        int y = static_cast<int>(bounds.origin.y) + offsetY;
        int h = static_cast<int>(bounds.size.height);
        pixels.push_back({ image.count(selectedTint, x, y, width, h), image.count(ZEL_Nivra::muted, x, y, width, h) });
    }
    return pixels;
}

class AppWindowTest : public ::testing::Test {
protected:
    // Clears the tab and the window size, since tests here leave both in the store they share. A
    // remembered 1100 by 700, for example, would break the tests that expect 390 by 844.
    void SetUp() override
    {
        ZEL_Nivra::defaults().remove(SettingsKeys::tab);
        ZEL_Nivra::defaults().remove(SettingsKeys::window);
    }
};

}

TEST_F(AppWindowTest, FirstFrameIsTheDarkWindowWithThePaletteTabBar)
{
    auto app = launch();
    ASSERT_NE(app.bar, nullptr);
    EXPECT_EQ(app.tabs->selectedIndex(), 0);
    // g_object_get writes a gboolean, which has the size of an int, so this cannot be a C++ bool.
    // The nullptr in the call ends its list of properties.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    EXPECT_TRUE(dark);

    auto image = test::keepScreenshot(app.window, "app-first-frame");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 390);
    EXPECT_EQ(image->height, 844);
    auto bar = test::boundsIn(app.bar->bar(), app.window);
    EXPECT_EQ(bar.origin.y + bar.size.height, 844) << "the bar at the bottom";
    EXPECT_EQ(bar.size.width, 390);
    // The bar's background where no item draws (its left end, its middle).
    int middle = static_cast<int>(bar.origin.y + bar.size.height / 2);
    // Column 3 is near the left edge and column 389, on the next line, is the last one of a
    // picture 390 wide.
    EXPECT_EQ(image->pixel(3, middle), ZEL_Nivra::card);
    EXPECT_EQ(image->pixel(389, middle), ZEL_Nivra::card);
    // Column 195 is the middle of the Robot item, so the pixel is taken 2 above the window's end,
    // below the item's icon and title.
    EXPECT_EQ(image->pixel(195, static_cast<int>(bar.origin.y + bar.size.height) - 2), ZEL_Nivra::card);
    // The Web tab's screen shows its bg above the bar.
    EXPECT_EQ(image->pixel(195, static_cast<int>(bar.origin.y) - 5), ZEL_Nivra::bg);

    auto items = itemPixels(*image, app.bar->bar(), app.window, 3);
    // A lower bound and not an exact count, because smoothed edges of text and icons blend into
    // other colours and their number depends on the font. The zeros for the other items are exact.
    EXPECT_GT(items[0].tinted, 40) << "the selected item's icon and title in #A98BFF";
    EXPECT_EQ(items[1].tinted, 0);
    EXPECT_EQ(items[2].tinted, 0);
    EXPECT_GT(items[1].muted, 40) << "the others in muted";
    EXPECT_GT(items[2].muted, 40);
    EXPECT_EQ(items[0].muted, 0);
}

// Once the user has said "Nạp ngay", a stray Ctrl+Q, Ctrl+W or click on the
// window's close button does not end the app under the run: it asks, with
// "Huỷ" first, and "Huỷ" keeps the app and the run.
TEST_F(AppWindowTest, AQuitDuringAnUpdateAsksAndHuỷKeepsTheRun)
{
    // The service and the robot must be answering before the app starts its firmware run, so both
    // simulators are started and checked first.
    test::SimulatorProcess service(test::serviceSimPath(), { "--console", "off", "--assistant", "off" });
    ASSERT_TRUE(service.ready()) << "the service simulator needs 127.0.0.1:8600";
    std::string address = test::freshLoopbackAddress();
    test::SimulatorProcess robot(test::robotSimPath(), { "--robot", address, "--https-port", "0", "--setup-port", "0" });
    ASSERT_TRUE(robot.ready());
    auto app = launch();
    auto* delegate = app.delegate.get();
    // The shared application owns the delegate from here and app.delegate is null afterwards. The
    // raw pointer taken above serves only to compare identity at the end.
    ui::Application::shared().setDelegate(std::move(app.delegate));
    auto& application = ui::Application::shared();
    auto robotTab = std::dynamic_pointer_cast<RobotTabController>(app.tabs->viewControllers()[1]);
    ASSERT_NE(robotTab, nullptr);
    app.tabs->setSelectedIndex(1);
    ui::TestDriver driver(app.tabs);
    // Gives an empty string when no alert is up or the alert has no title, so the waits below can
    // compare titles without checking for null.
    auto topTitle = [&] { return driver.topAlert() ? driver.topAlert()->title().value_or("") : ""; };

    robotTab->startFirmware(address);
    // Waits for the title and for the driver to be settled together, so the click that follows
    // does not land while the alert is still on its way in.
    ASSERT_TRUE(runUntil([&] { return topTitle() == "Có firmware mới" && driver.settled(); }, 20s));
    EXPECT_TRUE(application.shouldTerminate()) << "before the go-ahead nothing holds the app";
    ASSERT_TRUE(test::click(test::findButton(app.window, "Nạp ngay")));
    // The run now waits for the pairing dialog to be answered. It stays open there for as long as
    // the test needs, which is why the ways of quitting are tried at this point.
    ASSERT_TRUE(runUntil([&] { return topTitle() == "Ghép đôi robot" && driver.settled(); }, 20s));

    // The name goes into failure messages through SCOPED_TRACE, and the function makes the
    // attempt. Each function is called twice in a round, first to bring up the question and then
    // again while it is shown.
    const std::pair<const char*, std::function<void()>> tries[] = {
        { "Ctrl+Q", [&] { test::pressKey(app.window, GDK_KEY_q, GDK_CONTROL_MASK); } },
        { "Ctrl+W", [&] { test::pressKey(app.window, GDK_KEY_w, GDK_CONTROL_MASK); } },
        { "the close button", [&] { gtk_window_close(GTK_WINDOW(app.window)); } },
    };
    for (auto& [name, press] : tries) {
        SCOPED_TRACE(name);
        press();
        ASSERT_TRUE(runUntil([&] { return topTitle() == "Đang nạp firmware" && driver.settled(); }, 5s));
        auto question = driver.topAlert();
        EXPECT_EQ(question->message(), "Thoát lúc này sẽ làm hỏng lần nạp firmware đang chạy. Robot có thể phải nạp lại.");
        ASSERT_EQ(question->actions().size(), 2u);
        // Compares the action objects: the preferred action must be the very first one, "Huỷ", so
        // the default choice keeps the run.
        EXPECT_EQ(question->preferredAction(), question->actions().front());
        EXPECT_EQ(question->actions().front()->title(), "Huỷ");
        EXPECT_EQ(question->actions().back()->title(), "Vẫn thoát");
        // Pressed again while the question is up, nothing more is asked.
        press();
        // Lets pending work finish, so a second question would have had its chance to appear
        // before the next checks look for one.
        test::drainMainLoop();
        // The same alert object must still be on top, and the following line makes sure that it
        // has nothing presented over it.
        EXPECT_EQ(driver.topAlert(), question);
        EXPECT_EQ(question->presentedViewController(), nullptr);
        EXPECT_TRUE(gtk_widget_get_visible(app.window));
        ASSERT_TRUE(driver.chooseAlertAction("Huỷ"));
        // The pairing dialog has to be on top again before the next round, both as proof that the
        // run is untouched and as the state each round starts from.
        ASSERT_TRUE(runUntil([&] { return topTitle() == "Ghép đôi robot" && driver.settled(); }, 5s))
            << "the run goes on where it was";
    }
    // This "Huỷ" belongs to the pairing dialog and not to the question about quitting, so it ends
    // the run itself.
    ASSERT_TRUE(driver.chooseAlertAction("Huỷ"));
    ASSERT_TRUE(runUntil([&] { return !driver.topAlert() && driver.settled(); }, 5s));
    EXPECT_TRUE(application.shouldTerminate()) << "a run that has ended holds nothing";
    EXPECT_EQ(application.delegate(), delegate);
    // Releases the delegate now, because the shared application outlives this test and would
    // otherwise carry this app into the next one.
    ui::Application::shared().setDelegate(nullptr);
}

TEST_F(AppWindowTest, ClickOnTheRobotTabIsRememberedAndTheNextLaunchOpensOnIt)
{
    {
        auto app = launch();
        ASSERT_NE(app.bar, nullptr);
        GtkWidget* robot = test::findButton(app.bar->bar(), "Robot");
        // The button found by its title has to be the one the bar keeps at index 1, so the title
        // and the index lead to the same tab.
        ASSERT_EQ(robot, app.bar->itemButton(1));
        ASSERT_TRUE(test::click(robot));
        EXPECT_EQ(app.tabs->selectedIndex(), 1);
        EXPECT_EQ(ZEL_Nivra::defaults().integer(SettingsKeys::tab), 1);
        EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(robot)));
        EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(app.bar->itemButton(0))));
        GtkWidget* screen = gtkui::ViewPeer::widgetOf(*app.tabs->viewControllers()[1]->view());
        ASSERT_NE(screen, nullptr);
        // Asks for mapped and not for visible: a GTK widget on a hidden page can still be set
        // visible, but it is mapped only while its parents are shown too.
        EXPECT_TRUE(gtk_widget_get_mapped(screen)) << "the Robot screen shows";
        EXPECT_FALSE(gtk_widget_get_mapped(gtkui::ViewPeer::widgetOf(*app.tabs->viewControllers()[0]->view())));
    }
    // The app goes (its window with it) and is launched again.
    auto app = launch();
    // The first app and its window are gone by now, so index 1 can come only from the settings
    // store.
    EXPECT_EQ(app.tabs->selectedIndex(), 1);
    ASSERT_NE(app.bar, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(app.bar->itemButton(1))));
    auto image = test::keepScreenshot(app.window, "app-relaunched-on-robot");
    ASSERT_TRUE(image);
    auto items = itemPixels(*image, app.bar->bar(), app.window, 3);
    // The picture has to agree with the selected index: the tint has left the Web item and is
    // drawn in the Robot item.
    EXPECT_EQ(items[0].tinted, 0);
    EXPECT_GT(items[1].tinted, 40);
}

TEST_F(AppWindowTest, TheWindowOpensPhoneSizedAndTheNextLaunchAtTheSizeTheUserGaveIt)
{
    {
        auto app = launch();
        EXPECT_EQ(gtk_widget_get_width(app.window), 390);
        EXPECT_EQ(gtk_widget_get_height(app.window), 844);
        ASSERT_TRUE(test::resizeWindow(*app.delegate->window(), 1100, 700));
        // The size reaches the store some time after the resize, so the wait must succeed before
        // the block ends and takes the app with it. The false means that the window was not
        // maximised.
        EXPECT_TRUE(runUntil([] { return WindowMemory::restored() == ui::WindowGeometry { 1100, 700, false }; }))
            << "stored once the size has settled";
    }
    auto app = launch();
    EXPECT_EQ(gtk_widget_get_width(app.window), 1100);
    EXPECT_EQ(gtk_widget_get_height(app.window), 700);
}

namespace {

// The built app (or `executable` with `arguments`) as a process of its own,
// in folders of its own.
class AppProcess {
public:
    // Starts the process at once. If that fails, the test is marked as failed and both process_
    // and lines_ stay null, in which case waitForLine gives "" and the destructor has nothing to
    // stop.
    explicit AppProcess(const std::filesystem::path& home, std::vector<std::pair<std::string, std::string>> env = {},
                        const std::string& executable = ZEL_APP_EXECUTABLE, std::vector<std::string> arguments = {})
    {
        // Standard output goes to a pipe because waitForLine reads the app's reports from it.
        // Standard error is thrown away.
        GSubprocessLauncher* launcher = g_subprocess_launcher_new(
            GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
        // All three folders lie under the given home, so the child does not inherit this process's
        // own settings, data or cache folders. Two processes given the same home share them.
        const std::pair<const char*, const char*> folders[] = {
            { "XDG_CONFIG_HOME", "config" }, { "XDG_DATA_HOME", "data" }, { "XDG_CACHE_HOME", "cache" }
        };
        for (auto& [name, folder] : folders)
            g_subprocess_launcher_setenv(launcher, name, (home / folder).c_str(), TRUE);
        // Set after the folders and with overwriting on, so a test could replace one of the folder
        // variables through env.
        for (auto& [name, value] : env)
            g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
        GError* error = nullptr;
        // The array borrows the characters of executable and arguments, which live until the
        // constructor returns. The spawn call finds the end of the array by its closing nullptr.
        std::vector<const char*> argv { executable.c_str() };
        for (auto& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        process_ = g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
        g_object_unref(launcher);
        EXPECT_NE(process_, nullptr) << (error ? error->message : "");
        g_clear_error(&error);
        // The pipe belongs to the subprocess, and the data stream takes a reference of its own.
        // The destructor therefore clears lines_ and process_ separately.
        if (process_)
            lines_ = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    }
    // Ends a process the test has not already waited for, for instance after a failed ASSERT. It
    // then waits, so that the exit callback can write to exited_ while this object still exists.
    ~AppProcess()
    {
        if (process_ && !exited_) {
            g_subprocess_force_exit(process_);
            waitForExit();
        }
        g_clear_object(&lines_);
        g_clear_object(&process_);
    }

    // The first line of its output that starts with `prefix`, or "".
    std::string waitForLine(const std::string& prefix)
    {
        // Lines are consumed as they are read, also those that do not match. Ask for them in the
        // order the app prints them: a later call cannot find a line that an earlier one has
        // passed over.
        while (lines_) {
            bool done = false;
            char* line = nullptr;
            // Reads asynchronously, so the main loop of this process keeps running during the wait
            // and the time limit can take effect.
            g_data_input_stream_read_line_async(
                lines_, G_PRIORITY_DEFAULT, nullptr,
                [](GObject* stream, GAsyncResult* result, gpointer data) {
                    auto* self = static_cast<std::pair<bool*, char**>*>(data);
                    *self->second = g_data_input_stream_read_line_finish(G_DATA_INPUT_STREAM(stream), result, nullptr, nullptr);
                    *self->first = true;
                },
                new std::pair<bool*, char**>(&done, &line));
            if (!runUntil([&] { return done; }, 30s))
                return "";
            // A null line means the end of the output, so a process that has ended gives "" at
            // once instead of using up the 30 seconds.
            if (!line)
                return "";
            std::string text(line);
            g_free(line);
            output_ += text + "\n";
            // With 0 as the last position allowed, rfind tries the start of the line and nothing
            // else, which makes this a test for a prefix.
            if (text.rfind(prefix, 0) == 0)
                return text;
        }
        return "";
    }

    // Returns true at once when the exit has already been seen, so it may be called again.
    // Otherwise GIO's callback sets exited_ while runUntil waits, and false means that the time
    // ran out.
    bool waitForExit(std::chrono::milliseconds timeout = 30s)
    {
        if (exited_)
            return true;
        g_subprocess_wait_async(
            process_, nullptr,
            [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &exited_);
        return runUntil([&] { return exited_; }, timeout);
    }

    bool running() { return process_ && !exited_; }
    void terminate() { g_subprocess_send_signal(process_, SIGTERM); }
    // Gives -1 when the process was ended by a signal, so a 0 after terminate() shows that the app
    // handled SIGTERM and left normally. GIO allows these questions only after the wait has
    // completed, so call waitForExit first.
    int status() const { return g_subprocess_get_if_exited(process_) ? g_subprocess_get_exit_status(process_) : -1; }

private:
    GSubprocess* process_ = nullptr;
    GDataInputStream* lines_ = nullptr;
    bool exited_ = false;
    std::string output_;
};

// A home of the test's own, with the app's settings folder in it.
struct TempHome {
    // Declared before path because members are initialised in this order and path is taken from
    // it. In a test, TempHome is likewise declared before the AppProcess, so the process is
    // stopped before its folders are removed.
    test::TempFolder folder { "zel-app" };
    const std::filesystem::path& path = folder.path();

    // The settings folder is made up front because std::ofstream creates a file but not the
    // folders above it, and the tests write settings.json before they start the app.
    TempHome() { std::filesystem::create_directories(path / "config" / "zel-nivra"); }
};

}

namespace {

// One object of an application's accessibility tree, as a screen reader
// reads it over AT-SPI.
struct Seen {
    // Releases the GObject reference when the last copy goes, so a Seen can be copied freely
    // between vectors.
    std::shared_ptr<AtspiAccessible> object;
    AtspiRole role = ATSPI_ROLE_INVALID;
    std::string name;
    std::string description;
};

// Every object under `object`, the tree in order.
void readTree(AtspiAccessible* object, std::vector<Seen>& seen, int depth = 0)
{
    // A limit on the recursion, in case the tree loops or is extremely deep. The root counts as
    // depth 0, so levels 0 to 60 are read.
    if (depth > 60)
        return;
    // Takes a reference of its own, as the caller gives up its reference to a child as soon as the
    // recursion returns.
    Seen one { std::shared_ptr<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(object)), g_object_unref),
               atspi_accessible_get_role(object, nullptr), {}, {} };
    gchar* name = atspi_accessible_get_name(object, nullptr);
    gchar* description = atspi_accessible_get_description(object, nullptr);
    one.name = name ? name : "";
    one.description = description ? description : "";
    g_free(name);
    g_free(description);
    // Added before its children, so a parent always comes earlier in the list than what it
    // contains, and a search from the front meets the outer object first.
    seen.push_back(one);
    int children = atspi_accessible_get_child_count(object, nullptr);
    for (int i = 0; i < children; ++i) {
        // The tree belongs to another process and can change between the count and this call, so a
        // child that cannot be fetched is skipped.
        if (AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, nullptr)) {
            readTree(child, seen, depth + 1);
            g_object_unref(child);
        }
    }
}

bool hasState(AtspiAccessible* object, AtspiStateType state)
{
    AtspiStateSet* states = atspi_accessible_get_state_set(object);
    // An object that gives no state set counts as not having the state.
    bool has = states && atspi_state_set_contains(states, state);
    if (states)
        g_object_unref(states);
    return has;
}

// The app named `name` on the session's accessibility bus, once it is there.
AtspiAccessible* applicationNamed(const std::string& name)
{
    // The result carries a reference that the caller must release. It is null if no application of
    // that name has turned up within 20 seconds.
    AtspiAccessible* found = nullptr;
    runUntil([&] {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        // The children of the desktop are the running applications. The loop ends at the first
        // match and keeps that reference, while the others are released as it passes them.
        for (int i = 0; i < atspi_accessible_get_child_count(desktop, nullptr) && !found; ++i) {
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
            gchar* appName = app ? atspi_accessible_get_name(app, nullptr) : nullptr;
            if (appName && name == appName)
                found = app;
            else if (app)
                g_object_unref(app);
            g_free(appName);
        }
        g_object_unref(desktop);
        return found != nullptr;
    }, 20s);
    return found;
}

}

// The app as a screen reader meets it, read over AT-SPI from its own
// process: the tab bar a list of named tabs with the shown one selected, the
// page shown named by its tab, no image without a name nor an object named
// by its type, and each modal of the robot tab's home an alert or a
// dialog, modal, named by its title and described by its message (a field
// named by the title too, with the focus), and the focus back where it was
// once the modal is gone.
TEST(AccessibilityTreeTest, AScreenReaderMeetsNamedTabsModalsAndTheFocusWhereTheUserLeftIt)
{
    TempHome home;
    // Written before the process starts, since the app reads its settings at launch. Tab 1 is
    // Robot, whose home screen has the buttons used below.
    std::ofstream(home.path / "config" / "zel-nivra" / "settings.json") << R"({"tab": 1})";
    AppProcess app(home.path, { { "GTK_A11Y", "atspi" }, { "ZEL_REPORT_FIRST_FRAME", "1" } });
    ASSERT_NE(app.waitForLine("first-frame"), "");
    // atspi_init gives 0 on success and 1 when it was already set up, as happens when another test
    // in this process has called it. Both are fine, anything higher is a failure.
    ASSERT_LE(atspi_init(), 1) << "no accessibility bus";
    AtspiAccessible* application = applicationNamed("zel-nivra");
    ASSERT_NE(application, nullptr) << "the app is not on the accessibility bus";
    // Takes a fresh list on each call. Names and descriptions in a list are those of the moment it
    // was read, whereas hasState asks the live object.
    auto tree = [&] {
        std::vector<Seen> seen;
        readTree(application, seen);
        return seen;
    };
    // The pointer returned leads into the vector passed in, so the vector must be kept for as long
    // as the result is used. Passing a temporary is fine only for a comparison with null.
    auto find = [](const std::vector<Seen>& seen, AtspiRole role, const std::string& name) -> const Seen* {
        auto it = std::find_if(seen.begin(), seen.end(), [&](auto& one) { return one.role == role && one.name == name; });
        return it == seen.end() ? nullptr : &*it;
    };

    auto onHome = tree();
    auto lists = std::count_if(onHome.begin(), onHome.end(), [](auto& one) { return one.role == ATSPI_ROLE_PAGE_TAB_LIST; });
    EXPECT_EQ(lists, 1);
    for (const char* title : { "Web", "Robot", "Hỗ trợ" }) {
        const Seen* tab = find(onHome, ATSPI_ROLE_PAGE_TAB, title);
        ASSERT_NE(tab, nullptr) << title;
        // Checks both directions: Robot has to be selected, and Web and "Hỗ trợ" must not be.
        EXPECT_EQ(hasState(tab->object.get(), ATSPI_STATE_SELECTED), std::string(title) == "Robot") << title;
    }
    for (auto& one : onHome) {
        EXPECT_FALSE(one.role == ATSPI_ROLE_IMAGE && one.name.empty()) << "an image without a name";
        EXPECT_FALSE(one.name.starts_with("Zel") && one.name != "Zel Nivra") << "a type's name: " << one.name;
    }
    EXPECT_NE(find(onHome, ATSPI_ROLE_PANEL, "Robot"), nullptr) << "the tab shown is not named by its tab";

    // Where the user's focus is (the window gives it to its first control),
    // to come back to once each modal is gone.
    auto focused = std::find_if(onHome.begin(), onHome.end(),
                                [](auto& one) { return hasState(one.object.get(), ATSPI_STATE_FOCUSED); });
    ASSERT_NE(focused, onHome.end()) << "no control has the focus";
    // Remembers the object itself, so that after each modal the focus has to be on this same
    // control and not merely on one like it.
    AtspiAccessible* before = static_cast<AtspiAccessible*>(g_object_ref(focused->object.get()));
    // Runs the button's first action, number 0, and reports false when the object offers no
    // actions.
    auto press = [](AtspiAccessible* button) {
        AtspiAction* action = atspi_accessible_get_action_iface(button);
        bool done = action && atspi_action_do_action(action, 0, nullptr);
        if (action)
            g_object_unref(action);
        return done;
    };

    // Each modal of the home screen, opened by its button. GTK 4.8 gives an
    // alert dialog to the bus as a dialog too.
    const struct {
        const char* opener;
        // True when the modal contains a text field, which then has to carry the dialog's title as
        // its name and receive the focus.
        bool field;
        const char* title;
        const char* message;
        const char* close;
    } modals[] = {
        { "⌨️  Nhập IP robot", true, "IP của robot",
          "IP hiện trên màn hình robot (hoặc hỏi robot: \"địa chỉ kết nối\").", "Huỷ" },
        { "📶  Cài WiFi cho robot mới", false, "Cài WiFi cho robot mới",
          "1. Mở Cài đặt → Wi-Fi, chọn mạng \"Zel-Nivra-xxxx\" do robot phát.\n"
          "2. Quay lại app, bấm \"Mở trang cài WiFi\".\n"
          "3. Chọn WiFi nhà bạn, nhập mật khẩu, lưu. Robot khởi động lại và vào mạng nhà.\n"
          "4. Kết nối iPhone lại WiFi nhà rồi bấm \"Tìm robot trong WiFi\".", "Huỷ" },
        { "⬆️  Nạp firmware cho robot (qua WiFi)", false, "Chưa có robot",
          "Bấm \"Tìm robot trong WiFi\" trước.", "OK" },
    };
    for (const auto& modal : modals) {
        SCOPED_TRACE(modal.opener);
        // Looked up in the list read before the first modal. The home screen stays in place
        // beneath each modal, so its buttons can still be pressed through those objects.
        const Seen* opener = find(onHome, ATSPI_ROLE_PUSH_BUTTON, modal.opener);
        ASSERT_NE(opener, nullptr);
        ASSERT_TRUE(press(opener->object.get()));

        const Seen* dialog = nullptr;
        // Lives outside the wait because dialog points into it. Each attempt replaces the list and
        // then looks the dialog up again, so the two always belong together.
        std::vector<Seen> shown;
        ASSERT_TRUE(runUntil([&] {
            shown = tree();
            dialog = find(shown, ATSPI_ROLE_DIALOG, modal.title);
            return dialog != nullptr;
        }, 10s)) << "no dialog named by its title";
        EXPECT_EQ(dialog->description, modal.message);
        EXPECT_TRUE(hasState(dialog->object.get(), ATSPI_STATE_MODAL));
        if (modal.field) {
            const Seen* field = find(shown, ATSPI_ROLE_TEXT, modal.title);
            ASSERT_NE(field, nullptr) << "the field is not named by the dialog's title";
            EXPECT_TRUE(runUntil([&] { return hasState(field->object.get(), ATSPI_STATE_FOCUSED); }, 5s))
                << "the focus is not in the dialog";
        }

        const Seen* close = find(shown, ATSPI_ROLE_PUSH_BUTTON, modal.close);
        ASSERT_NE(close, nullptr);
        ASSERT_TRUE(press(close->object.get()));
        EXPECT_TRUE(runUntil([&] { return hasState(before, ATSPI_STATE_FOCUSED); }, 10s))
            << "the focus is not back where it was before the modal";
        // Also keeps the rounds apart: the next opener is pressed after this wait for the old
        // dialog to leave the tree.
        EXPECT_TRUE(runUntil([&] { return find(tree(), ATSPI_ROLE_DIALOG, modal.title) == nullptr; }, 10s)) << "still shown";
    }
    g_object_unref(before);
    g_object_unref(application);
    app.terminate();
    EXPECT_TRUE(app.waitForExit());
}

namespace {

// What a screen reader is sent of the app, as it is sent: focus, name and
// description changes of the app's objects, and the app joining the bus.
class Heard {
public:
    struct Event {
        // When the event arrived here, taken from a steady clock so that differences between two
        // events are not affected by changes to the system time.
        std::chrono::steady_clock::time_point at;
        std::string type;
        // For a focus event, 1 means that the object gained the focus and 0 that it lost it.
        int detail = 0;
        AtspiRole role = ATSPI_ROLE_INVALID;
        std::string name;
        std::string description;
    };

    // The listener is given the address of this object, so the object must stay where it is, which
    // is why copying is deleted below. Events are delivered from the main loop, so they arrive
    // during waits such as runUntil.
    Heard() : listener_(atspi_event_listener_new(onEvent, this, nullptr))
    {
        for (const char* type : types)
            atspi_event_listener_register(listener_, type, nullptr);
    }
    // Deregisters each type before letting the listener go, so no event can be delivered to an
    // object that no longer exists.
    ~Heard()
    {
        for (const char* type : types)
            atspi_event_listener_deregister(listener_, type, nullptr);
        g_object_unref(listener_);
    }
    Heard(const Heard&) = delete;
    Heard& operator=(const Heard&) = delete;

    // Grows during each wait, and growing can move the elements. Keep an index across a wait, as
    // runStart does, or search again; an iterator or pointer may no longer be valid.
    std::vector<Event> events;

private:
    static constexpr const char* types[] = { "object:state-changed:focused", "object:property-change:accessible-description",
                                             "object:children-changed:add" };

    // Takes over a string that the caller owns, copies it and frees it. Null becomes an empty
    // string.
    static std::string text(gchar* owned)
    {
        std::string copy = owned ? owned : "";
        g_free(owned);
        return copy;
    }

    static void onEvent(AtspiEvent* event, void* data)
    {
        auto& self = *static_cast<Heard*>(data);
        // The time is taken first, before the calls below ask the app for names, since those go to
        // another process and would delay it.
        Event heard { std::chrono::steady_clock::now(), event->type, event->detail1 };
        // For this type the object of interest is the child that was added, carried in any_data,
        // and not the source. Its role is left as invalid.
        if (g_str_has_prefix(event->type, "object:children-changed")) {
            // The app, as the desktop gains it.
            if (G_VALUE_HOLDS_OBJECT(&event->any_data) && ATSPI_IS_ACCESSIBLE(g_value_get_object(&event->any_data)))
                heard.name = text(atspi_accessible_get_name(ATSPI_ACCESSIBLE(g_value_get_object(&event->any_data)), nullptr));
        } else {
            // Role, name and description are asked for now, so they are what the object says when
            // the event is handled, which can be newer than the change that caused it.
            heard.role = atspi_accessible_get_role(event->source, nullptr);
            heard.name = text(atspi_accessible_get_name(event->source, nullptr));
            heard.description = text(atspi_accessible_get_description(event->source, nullptr));
        }
        self.events.push_back(std::move(heard));
        // AT-SPI hands the event over to the listener, so it has to be freed here once everything
        // needed has been copied.
        g_boxed_free(ATSPI_TYPE_EVENT, event);
    }

    AtspiEventListener* listener_;
};

// The first object of the app's tree with this role and name.
AtspiAccessible* findObject(AtspiAccessible* application, AtspiRole role, const std::string& name)
{
    std::vector<Seen> seen;
    readTree(application, seen);
    auto it = std::find_if(seen.begin(), seen.end(), [&](auto& one) { return one.role == role && one.name == name; });
    // Returns a reference of its own, because the list and the references in it end with this
    // function. The caller must release it.
    return it == seen.end() ? nullptr : static_cast<AtspiAccessible*>(g_object_ref(it->object.get()));
}

bool pressObject(AtspiAccessible* application, const std::string& name)
{
    AtspiAccessible* button = nullptr;
    // Searches again until the button appears, for up to 20 seconds. Tests can therefore press the
    // button of a dialog that is still opening, and get false if it never comes.
    runUntil([&] { return (button = findObject(application, ATSPI_ROLE_PUSH_BUTTON, name)) != nullptr; }, 20s);
    AtspiAction* action = button ? atspi_accessible_get_action_iface(button) : nullptr;
    bool done = action && atspi_action_do_action(action, 0, nullptr);
    if (action)
        g_object_unref(action);
    if (button)
        g_object_unref(button);
    return done;
}

std::string withoutFigures(std::string text)
{
    // Makes two reports of one step equal: a wording with 12 and the same wording with 37 are
    // alike once the digits are gone. The parameter is an unsigned char because the text is UTF-8,
    // and isdigit is not defined for negative values.
    std::erase_if(text, [](unsigned char c) { return std::isdigit(c); });
    return text;
}

}

// What a screen reader is sent, in time: the window's first focus once the
// app can be read, on a named control; and a firmware run told at the pace
// of speech, each step once and its percentage at most every two seconds
// and a half, in order, the final alert at the end.
TEST(AccessibilityEventsTest, AScreenReaderHearsTheStartAndAFirmwareRunAtThePaceOfSpeech)
{
    test::SimulatorProcess service(test::serviceSimPath(), { "--console", "off", "--assistant", "off" });
    ASSERT_TRUE(service.ready()) << "the service simulator needs 127.0.0.1:8600";
    std::string address = test::freshLoopbackAddress();
    // Slow enough for an upload of several seconds, as over Wi-Fi.
    test::SimulatorProcess robot(test::robotSimPath(),
                                 { "--robot", address + ",ota-rate=160", "--https-port", "0", "--setup-port", "0" });
    ASSERT_TRUE(robot.ready());
    ASSERT_LE(atspi_init(), 1) << "no accessibility bus";
    // Listening starts before the app does, because the app joins the bus while it starts and that
    // event is not repeated.
    Heard heard;
    TempHome home;
    // The raw strings open and close the list around the address, so the app starts with this
    // simulated robot already in its settings.
    std::ofstream(home.path / "config" / "zel-nivra" / "settings.json")
        << R"({"tab": 1, "robots": [")" << address << R"("]})";
    AppProcess app(home.path, { { "GTK_A11Y", "atspi" }, { "ZEL_REPORT_FIRST_FRAME", "1" } });
    ASSERT_NE(app.waitForLine("first-frame"), "");
    AtspiAccessible* application = applicationNamed("zel-nivra");
    ASSERT_NE(application, nullptr);

    // Searches anew on each call, since the events may have moved in memory after an earlier
    // search.
    auto joined = [&] {
        return std::find_if(heard.events.begin(), heard.events.end(), [](auto& event) {
            return event.type.starts_with("object:children-changed") && event.name == "zel-nivra";
        });
    };
    ASSERT_TRUE(runUntil([&] { return joined() != heard.events.end(); }, 10s)) << "the app never joined the bus";
    // Starts at the moment the app joined the bus, so a focus event from before that does not
    // count. If the app has not joined yet, the range is empty and the result is the end.
    auto firstHeard = [&] {
        return std::find_if(joined(), heard.events.end(), [](auto& event) {
            return event.type == "object:state-changed:focused" && event.detail == 1;
        });
    };
    ASSERT_TRUE(runUntil([&] { return firstHeard() != heard.events.end(); }, 10s))
        << "no focus once the app could be read: the start is silent";
    EXPECT_EQ(firstHeard()->role, ATSPI_ROLE_PUSH_BUTTON);
    EXPECT_EQ(firstHeard()->name, "🔍  Tìm robot trong WiFi");

    // Opens the firmware alert for the stored robot. The next line accepts it, and pressObject
    // does the waiting in between.
    ASSERT_TRUE(pressObject(application, "⬆️  Nạp firmware cho robot (qua WiFi)"));
    ASSERT_TRUE(pressObject(application, "Nạp ngay"));
    AtspiAccessible* field = nullptr;
    ASSERT_TRUE(runUntil([&] { return (field = findObject(application, ATSPI_ROLE_TEXT, "Ghép đôi robot")) != nullptr; }, 20s));
    // The text to enter comes from the simulator's own PAIR line for this address, in place of a
    // user reading it off the robot.
    auto pairing = robot.waitForLine("PAIR " + address);
    ASSERT_TRUE(pairing);
    AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(field);
    ASSERT_NE(editable, nullptr);
    EXPECT_TRUE(atspi_editable_text_set_text_contents(editable, test::field(*pairing, 2).c_str(), nullptr));
    g_object_unref(editable);
    g_object_unref(field);
    // An index into the events, taken just before the confirmation, so that the analysis below
    // starts with the run.
    std::size_t runStart = heard.events.size();
    ASSERT_TRUE(pressObject(application, "Xác nhận"));
    AtspiAccessible* done = nullptr;
    // Names are compared whole, so this finds the final alert "Nạp firmware" and not the progress
    // dialog "Nạp firmware robot". The 60 seconds leave room for the slowed upload.
    ASSERT_TRUE(runUntil([&] { return (done = findObject(application, ATSPI_ROLE_DIALOG, "Nạp firmware")) != nullptr; }, 60s))
        << "no final alert";
    // The description is read again until it has the expected opening, so a text that arrives a
    // little after the dialog does not fail the test.
    EXPECT_TRUE(runUntil([&] {
        gchar* description = atspi_accessible_get_description(done, nullptr);
        bool told = description && g_str_has_prefix(description, "✅ Robot đã chạy firmware");
        g_free(description);
        return told;
    }, 5s));
    g_object_unref(done);

    // What the progress dialog was told, change by change.
    std::vector<Heard::Event> told;
    for (std::size_t i = runStart; i < heard.events.size(); ++i) {
        auto& event = heard.events[i];
        if (event.type == "object:property-change:accessible-description" && event.role == ATSPI_ROLE_DIALOG
            && event.name == "Nạp firmware robot")
            told.push_back(event);
    }
    ASSERT_FALSE(told.empty());
    // The wordings without their figures, each once and in the order they were first told.
    std::vector<std::string> steps;
    // The first entry always opens a step because steps is still empty, so told[i - 1] is reached
    // only when i is at least 1. The gap asked for within a step is 2200 ms and not the full 2500,
    // which leaves 300 ms for events that arrive unevenly.
    for (std::size_t i = 0; i < told.size(); ++i) {
        std::string wording = withoutFigures(told[i].description);
        if (steps.empty() || steps.back() != wording) {
            // A wording that differs from the last one has to be new altogether: the order A, B, A
            // fails at the second A.
            EXPECT_EQ(std::count(steps.begin(), steps.end(), wording), 0) << "a step told again: " << told[i].description;
            steps.push_back(wording);
            continue;
        }
        // The same step: a later percentage, and not before its time.
        EXPECT_GE(told[i].at - told[i - 1].at, 2200ms) << told[i - 1].description << " then " << told[i].description;
        // Reads the number that begins at the first digit of each text and requires it to grow, so
        // telling the same percentage twice fails too.
        EXPECT_GT(std::atoi(told[i].description.c_str() + told[i].description.find_first_of("0123456789")),
                  std::atoi(told[i - 1].description.c_str() + told[i - 1].description.find_first_of("0123456789")));
    }
    auto uploads = std::count_if(told.begin(), told.end(),
                                 [](auto& event) { return event.description.starts_with("Đang nạp firmware vào robot..."); });
    EXPECT_GE(uploads, 2) << "the upload's percentage, more than once over several seconds";
    // Bounds the whole run, since the checks above limit the pace within a step but not how many
    // steps there may be.
    EXPECT_LE(told.size(), 12u) << "a run of " << told.size() << " utterances";

    g_object_unref(application);
    app.terminate();
    EXPECT_TRUE(app.waitForExit());
}

TEST(AppProcessTest, TheAppOpensOnTheRememberedTabAndWritesItsFirstFrame)
{
    TempHome home;
    std::ofstream(home.path / "config" / "zel-nivra" / "settings.json") << R"({"tab": 1})";
    auto shot = home.path / "first.png";
    AppProcess app(home.path, { { "ZEL_SCREENSHOT", shot.string() }, { "ZEL_EXIT_AFTER_SCREENSHOTS", "1" } });
    // waitForLine returns the whole line, so the comparison also covers the path the app says it
    // wrote to.
    EXPECT_EQ(app.waitForLine("Screenshot"), "Screenshot: " + shot.string());
    // The picture is opened after the process has ended, and the exit status below means something
    // only from then on.
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.status(), 0);

    GError* error = nullptr;
    GdkTexture* texture = gdk_texture_new_from_filename(shot.c_str(), &error);
    ASSERT_NE(texture, nullptr) << (error ? error->message : "");
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    EXPECT_EQ(width, 390);
    EXPECT_EQ(height, 844);
    // Four bytes for each pixel: 390 by 844 makes 1,316,640 bytes. The row length given to the
    // download is width * 4, so rows follow each other without a gap.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width * 4));
    g_object_unref(texture);
    // Keeps the picture in the artifacts folder, because the temporary home is removed when the
    // test ends.
    std::filesystem::copy_file(shot, test::artifactsFolder() / "app-process-first-frame.png",
                               std::filesystem::copy_options::overwrite_existing);
    // Opaque pixels, so the premultiplied B, G, R bytes are the colour.
    auto tinted = [&](int x0, int x1) {
        int found = 0;
        // Looks at the last 60 rows, 784 to 843 in a picture 844 high, which is where the tab bar
        // is drawn.
        for (int y = height - 60; y < height; ++y) {
            for (int x = x0; x < x1; ++x) {
                auto* p = &pixels[static_cast<std::size_t>((y * width + x) * 4)];
                found += p[2] == selectedTint.red() && p[1] == selectedTint.green() && p[0] == selectedTint.blue();
            }
        }
        return found;
    };
    // The bar is 390 wide and has three items, so each gets 130 columns: Web from 0, Robot from
    // 130 and "Hỗ trợ" from 260. The end column is not included.
    EXPECT_EQ(tinted(0, 130), 0) << "Web is not selected";
    EXPECT_GT(tinted(130, 260), 40) << "Robot is";
    EXPECT_EQ(tinted(260, 390), 0);
}

TEST(AppProcessTest, TheFirstFrameComesBeforeTheWebEngineWhichLoadsAfterItForTheWebTab)
{
    TempHome home;
    std::ofstream(home.path / "config" / "zel-nivra" / "settings.json") << R"({"tab": 0})";
    AppProcess app(home.path, { { "ZEL_REPORT_FIRST_FRAME", "1" } });
    auto report = app.waitForLine("first-frame");
    // The space before the key makes sure that the whole key is matched and not the tail of a
    // longer one.
    EXPECT_NE(report.find(" web-engine=0"), std::string::npos) << report;
    // Asked for after the first-frame line, and as lines are consumed in order, this also proves
    // that the engine was reported later than the frame.
    EXPECT_NE(app.waitForLine("web-engine-loaded"), "") << "the Web tab's site needs the engine once the frame is drawn";
    EXPECT_TRUE(app.running());
    app.terminate();
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.status(), 0);
}

TEST(AppProcessTest, ASecondLaunchLeavesTheRunningAppAndExits)
{
    TempHome home;
    std::ofstream(home.path / "config" / "zel-nivra" / "settings.json") << R"({"tab": 1})";
    AppProcess first(home.path, { { "ZEL_REPORT_FIRST_FRAME", "1" } });
    auto report = first.waitForLine("first-frame");
    ASSERT_NE(report, "");
    EXPECT_NE(report.find("rss-kib="), std::string::npos);

    // Uses the same home as the first process, so both share their settings, as two launches by
    // one user would.
    AppProcess second(home.path, { { "ZEL_REPORT_FIRST_FRAME", "1" } });
    ASSERT_TRUE(second.waitForExit()) << "the second launch hands over and ends";
    EXPECT_EQ(second.status(), 0);
    // The process has ended, so its output is read to the end and the empty result comes without
    // waiting for the time limit.
    EXPECT_EQ(second.waitForLine("first-frame"), "") << "it never showed a window";
    EXPECT_TRUE(first.running());

    first.terminate();
    ASSERT_TRUE(first.waitForExit());
    EXPECT_EQ(first.status(), 0) << "SIGTERM ends the app cleanly";
}

// A window left maximised comes back maximised on Wayland, where asking for
// it before the compositor's first configure ends the app's connection.
TEST(AppProcessTest, AWindowLeftMaximisedComesBackMaximisedOnWayland)
{
    TempHome home;
    std::ofstream(home.path / "config" / "zel-nivra" / "settings.json")
        << R"({"tab": 1, "window": {"width": 800, "height": 600, "maximized": true}})";
    // A Wayland compositor makes its socket in this folder, and a client looks up WAYLAND_DISPLAY
    // there, so the test cannot go on without it.
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(runtime, nullptr);
    // The process id keeps the name apart from that of another test run on the same machine.
    std::string socket = "zel-wayland-" + std::to_string(getpid());
    // Kept in a variable of its own because the command array stores just a pointer to its
    // characters.
    std::string socketOption = "--socket=" + socket;
    const char* command[] = { "weston", "--backend=headless-backend.so", socketOption.c_str(), "--width=1280",
                              "--height=1024", nullptr };
    GError* error = nullptr;
    GSubprocess* compositor = g_subprocess_newv(
        command, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), &error);
    ASSERT_NE(compositor, nullptr) << (error ? error->message : "");
    auto socketPath = std::filesystem::path(runtime) / socket;
    // The socket file is the sign that the compositor has come up. The app is started after that,
    // as it needs a display to connect to.
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(socketPath); }, 10s)) << "weston did not start";

    auto shots = home.path / "shots";
    std::filesystem::create_directory(shots);
    {
        // The app lives in an inner block, so it is gone before the compositor it is connected to
        // is stopped.
        AppProcess app(home.path, { { "WAYLAND_DISPLAY", socket }, { "GDK_BACKEND", "wayland" },
                                    { "ZEL_SCREENSHOTS", shots.string() }, { "ZEL_SCREENSHOT_SETTLE_MS", "500" },
                                    { "ZEL_EXIT_AFTER_SCREENSHOTS", "1" } });
        // Pictures are numbered from 1, so the Robot tab, index 1, is tab-2. The line for the
        // first tab is read and passed over on the way to it.
        auto robotTab = "Screenshot: " + (shots / "tab-2.png").string();
        EXPECT_EQ(app.waitForLine(robotTab), robotTab) << "the app ended before its pictures";
        ASSERT_TRUE(app.waitForExit());
        EXPECT_EQ(app.status(), 0);
    }
    g_subprocess_force_exit(compositor);
    g_object_unref(compositor);
    GdkTexture* texture = gdk_texture_new_from_filename((shots / "tab-2.png").c_str(), nullptr);
    ASSERT_NE(texture, nullptr);
    // The stored width is 800, so a window that was not maximised would not be 1280 wide. The
    // height is only required to be above 900 of the screen's 1024, which allows for space the
    // compositor keeps for itself.
    EXPECT_EQ(gdk_texture_get_width(texture), 1280) << "as wide as the screen";
    EXPECT_GT(gdk_texture_get_height(texture), 900);
    g_object_unref(texture);
}

namespace {

// The build installed by `cmake --install` under `prefix`, which is not the
// prefix it was configured with; gives the installed executable.
std::filesystem::path installUnder(const std::filesystem::path& prefix)
{
    const char* argv[] = { ZEL_CMAKE_COMMAND, "--install", ZEL_BUILD_DIR, "--prefix", prefix.c_str(), nullptr };
    int status = -1;
    GError* error = nullptr;
    // True here means that cmake was started. Whether it succeeded is in status, which the later
    // check looks at. The cast is needed because the GLib signature takes non-const strings.
    EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                             nullptr, nullptr, &status, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "cmake --install failed";
    // If the two were the same, the tests would not show that the app finds its parts away from
    // its configured place.
    EXPECT_NE(prefix, std::filesystem::path(ZEL_CONFIGURED_PREFIX));
    return prefix / "bin" / "zel-nivra";
}

// Pixels of one colour in a PNG file.
int countPixels(const std::filesystem::path& picture, ui::Color colour)
{
    GdkTexture* texture = gdk_texture_new_from_filename(picture.c_str(), nullptr);
    // With -1 for a picture that cannot be read, a check for more than some number of pixels fails
    // as it should.
    if (!texture)
        return -1;
    int width = gdk_texture_get_width(texture);
    int height = gdk_texture_get_height(texture);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4));
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width * 4));
    g_object_unref(texture);
    int found = 0;
    // Goes from pixel to pixel in steps of four bytes. Blue is at i, green at i + 1 and red at i +
    // 2; the fourth byte, alpha, is not compared.
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        found += pixels[i + 2] == colour.red() && pixels[i + 1] == colour.green() && pixels[i] == colour.blue();
    return found;
}

}

TEST(InstalledAppTest, TheAppInstalledUnderAnotherPrefixDrawsItsWebTabFromTheServiceSite)
{
    TempHome home;
    // The prefix lies inside the temporary home, so the installed files are removed together with
    // it.
    auto installed = installUnder(home.path / "opt" / "zel-nivra");
    std::ofstream(home.path / "config" / "zel-nivra" / "settings.json") << R"({"tab": 0})";
    test::SimulatorProcess service(test::serviceSimPath(), {});
    ASSERT_TRUE(service.ready()) << "the service simulator needs 127.0.0.1:8600 to 8602";

    auto shots = home.path / "shots";
    std::filesystem::create_directory(shots);
    // The settle time of 8000 ms gives the page time to load and draw before its picture is taken.
    AppProcess app(home.path,
                   { { "ZEL_REPORT_FIRST_FRAME", "1" }, { "ZEL_SCREENSHOTS", shots.string() },
                     { "ZEL_SCREENSHOT_SETTLE_MS", "8000" }, { "ZEL_EXIT_AFTER_SCREENSHOTS", "1" } },
                   installed.string());
    EXPECT_NE(app.waitForLine("first-frame"), "");
    EXPECT_NE(app.waitForLine("web-engine-loaded"), "") << "the installed app finds its web engine module";
    auto webTab = "Screenshot: " + (shots / "tab-1.png").string();
    ASSERT_EQ(app.waitForLine(webTab), webTab);
    // Allows 60 seconds and not the usual 30, because the long settle time also makes the app run
    // longer before it exits by itself.
    ASSERT_TRUE(app.waitForExit(60s));
    EXPECT_EQ(app.status(), 0);

    std::filesystem::copy_file(shots / "tab-1.png", test::artifactsFolder() / "installed-app-web-tab.png",
                               std::filesystem::copy_options::overwrite_existing);
    // The cards of the simulated product site, which an empty web view (its
    // engine not found) never shows.
    constexpr ui::Color siteCard { 0x15, 0x19, 0x22 };
    // 20000 pixels are about 6 percent of a picture of 390 by 844, too many for a few stray pixels
    // that happen to have the colour.
    EXPECT_GT(countPixels(shots / "tab-1.png", siteCard), 20000);
}

TEST(InstalledAppTest, TheInstalledAppTellsItsNameAndVersion)
{
    TempHome home;
    auto installed = installUnder(home.path / "usr");
    // Runs with --version as its one argument and with no extra environment, but still with
    // folders of its own.
    AppProcess app(home.path, {}, installed.string(), { "--version" });
    // ZEL_VERSION is a string literal that the compiler joins to the one before it. The whole line
    // is compared, so any extra text after the version fails.
    EXPECT_EQ(app.waitForLine("zel-nivra"), "zel-nivra " ZEL_VERSION);
    ASSERT_TRUE(app.waitForExit());
    EXPECT_EQ(app.status(), 0);
}
