/*
 * Prunes a WebKit context menu in place, depth first. Each submenu is filtered before the item
 * that holds it is judged, so a submenu that loses its last item takes its parent item along in
 * the same pass. Separators are tidied last at each level, since only then is it settled which
 * items still stand between them.
 */
#include "ContextMenuFilter.h"

#include <vector>

namespace gtkui {

namespace {

bool isEmptySubmenu(WebKitContextMenuItem* item)
{
    WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item);
    return submenu && webkit_context_menu_get_n_items(submenu) == 0;
}

// The items as they stand, so that removing some does not disturb the walk.
std::vector<WebKitContextMenuItem*> itemsOf(WebKitContextMenu* menu)
{
    std::vector<WebKitContextMenuItem*> items;
    // The list stays WebKit's and is not freed here; an empty menu gives a null list and so an
    // empty vector.
    for (GList* link = webkit_context_menu_get_items(menu); link; link = link->next)
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(link->data));
    return items;
}

void dropStraySeparators(WebKitContextMenu* menu)
{
    // Starting at true makes a leading separator count as a repeat. With separator, Back,
    // separator, separator, Reload, separator, the walk removes the first and the fourth.
    bool previousWasSeparator = true;
    for (auto* item : itemsOf(menu)) {
        bool separator = webkit_context_menu_item_is_separator(item);
        if (separator && previousWasSeparator)
            webkit_context_menu_remove(menu, item);
        else
            previousWasSeparator = separator;
    }
    // The walk leaves no two separators in a row, so removing one at the end is enough.
    WebKitContextMenuItem* last = webkit_context_menu_last(menu);
    if (last && webkit_context_menu_item_is_separator(last))
        webkit_context_menu_remove(menu, last);
}

}

bool ContextMenuFilter::offers(WebKitContextMenuAction action)
{
    switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
    case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
        return false;
    // Separators carry the stock action NO_ACTION and land here, which leaves them to
    // dropStraySeparators().
    default:
        return true;
    }
}

void ContextMenuFilter::apply(WebKitContextMenu* menu)
{
    for (auto* item : itemsOf(menu)) {
        if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item))
            apply(submenu);
        if (!offers(webkit_context_menu_item_get_stock_action(item)) || isEmptySubmenu(item))
            webkit_context_menu_remove(menu, item);
    }
    dropStraySeparators(menu);
}

}
