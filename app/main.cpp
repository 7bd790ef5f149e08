// The process entry: the GTK renderer shows the app that AppDelegate builds,
// its web engine a module loaded after the first frame. What demos, tests
// and benchmarks ask of the start is StartupProbes'.
#include "app/AppDelegate.h"
#include "app/AppDesktopTexts.h"
#include "app/StartupProbes.h"

#include "Common/AppSettings.h"

#include "platform/gtk/DeferredWebEngine.h"
#include "platform/gtk/GtkRenderer.h"
#include "platform/ui/Application.h"

#include <filesystem>
#include <string>

namespace {

// This executable's folder: an installed app finds what it ships from here,
// so it runs the same from any install prefix.
std::filesystem::path executableFolder()
{
    std::error_code error;
    return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}

// The web engine module: beside the executable in the build folder, else
// where the install put it.
std::string webEngineModule()
{
    auto folder = executableFolder();
    std::error_code error;
    auto beside = folder / "zel-nivra-webkit.so";
    if (std::filesystem::exists(beside, error))
        return beside;
    return (folder / ZEL_MODULE_DIR_FROM_BIN / "zel-nivra-webkit.so").lexically_normal();
}

gtkui::GtkRenderer::Options rendererOptions()
{
    gtkui::GtkRenderer::Options options;
    options.iconFolder = (executableFolder() / ZEL_DATA_DIR_FROM_BIN / "icons").lexically_normal();
    options.version = "zel-nivra " ZEL_VERSION;
    options.helpSummary = "The companion app of the Zel Nivra robot: the maker's web sites, the robots on\n"
                          "the home Wi-Fi, their control pages and their firmware updates.";
    options.helpDescription = "Environment:\n"
                              "  ZEL_WIFI_INTERFACE   the network interface whose IPv4 /24 is scanned for robots\n"
                              "                       (wlan0, for example); unset, a wireless interface that is\n"
                              "                       up, else a wired one, chosen at each scan";
    options.texts = appDesktopTexts();
    return options;
}

}

int main(int argc, char** argv)
{
    auto options = rendererOptions();
    auto captureQuestion = options.texts.capture;
    auto renderer = std::make_unique<gtkui::GtkRenderer>(std::move(options));
    auto probes = StartupProbes::fromEnvironment();
    renderer->setFirstFrameHandler(probes.firstFrameHandler(gtkui::DeferredWebEngine::firstFrameDrawn));
    ui::Application::shared().setRenderer(std::move(renderer));
    // Web data and caches under the user's folders, beside the settings.
    gtkui::DeferredWebEngine::install(webEngineModule(), "zel-nivra", std::move(captureQuestion), probes.webEngineLoadedHandler());
    int status = ui::applicationMain(argc, argv, [] { return std::make_unique<AppDelegate>(); });
    // The settings written last may still be on their way to the disk.
    (void)ZEL_Nivra::defaults().flush();
    return status;
}
