/*
 * Gathers the app's wording into the one structure the GTK layer takes. Most entries are fixed
 * strings; the capture question is a function, because its wording depends on the asking origin
 * and on the devices wanted, which devices() puts into words.
 */
#include "AppDesktopTexts.h"

#include "Common/AppTexts.h"

namespace texts = AppTexts::desktop;

namespace {

const char* devices(ui::MediaCaptureType type)
{
    switch (type) {
    case ui::MediaCaptureType::Camera:
        return texts::camera;
    case ui::MediaCaptureType::Microphone:
        return texts::microphone;
    case ui::MediaCaptureType::CameraAndMicrophone:
        return texts::cameraAndMicrophone;
    }
    // Reached only by a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when a new enumerator is not handled.
    return texts::cameraAndMicrophone;
}

}

gtkui::DesktopTexts appDesktopTexts()
{
    return {
        .shortcuts = {
            .window = texts::shortcutsTitle,
            .windowGroup = texts::windowGroup,
            .quit = texts::quitShortcut,
            .closeWindow = texts::closeWindowShortcut,
            .closeDialog = texts::closeDialogShortcut,
            .showShortcuts = texts::showShortcutsShortcut,
            .tabsGroup = texts::tabsGroup,
            .selectTab = texts::selectTabShortcut,
            .nextTab = texts::nextTabShortcut,
            .previousTab = texts::previousTabShortcut,
            .pageGroup = texts::pageGroup,
            .openMenu = texts::openMenuShortcut,
            .reloadPage = texts::reloadPageShortcut,
        },
        .keepAwakeReason = texts::keepAwakeReason,
        .capture = {
            .title = texts::captureTitle,
            .allow = texts::allowCapture,
            .deny = texts::denyCapture,
            .message = [](const std::string& origin, ui::MediaCaptureType type) {
                // Captures nothing, so the function stays usable however long its holder keeps or
                // copies it.
                return texts::captureQuestion(origin, devices(type));
            },
        },
    };
}
