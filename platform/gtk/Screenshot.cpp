/*
 * Draws a widget through its window's renderer into a texture, which then either becomes straight
 * RGBA bytes to inspect or goes into a PNG file. Both ways begin with the same render step and
 * report failure when it gives null. The pixel queries work on the converted bytes alone and need
 * no widget.
 */
#include "Screenshot.h"

#include <algorithm>

namespace gtkui {

namespace {

// The caller owns the texture and must unref it. Null means no renderer, no size, or nothing
// drawn.
GdkTexture* render(GtkWidget* widget)
{
    int width = gtk_widget_get_width(widget);
    int height = gtk_widget_get_height(widget);
    GtkNative* native = gtk_widget_get_native(widget);
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    if (!renderer || width <= 0 || height <= 0)
        return nullptr;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    g_object_unref(paintable);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    if (!node)
        return nullptr;
    // Fixes the picture to the widget's own box; without a viewport the node's bounds would
    // decide, and a shadow or an empty margin would change the size.
    graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gsk_render_node_unref(node);
    return texture;
}

}

ui::Color Screenshot::Image::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width || y >= height)
        return ui::Color::clear();
    // Rows follow each other without padding: in an image 10 wide, (3, 2) starts at byte (2 * 10 +
    // 3) * 4 = 92.
    auto* p = &rgba[static_cast<std::size_t>((y * width + x) * 4)];
    return ui::Color(p[0], p[1], p[2], p[3]);
}

int Screenshot::Image::count(ui::Color color, int x, int y, int w, int h) const
{
    int found = 0;
    // The rectangle is clipped to the image: x = -2 with w = 5 counts columns 0 to 2.
    for (int row = std::max(0, y); row < std::min(height, y + h); ++row) {
        for (int column = std::max(0, x); column < std::min(width, x + w); ++column) {
            if (pixel(column, row) == color)
                ++found;
        }
    }
    return found;
}

bool Screenshot::Image::isOneColour() const
{
    // Starts at the second pixel, so an image of one pixel or none counts as one colour.
    for (std::size_t i = 4; i < rgba.size(); i += 4) {
        if (!std::equal(&rgba[i], &rgba[i] + 4, rgba.begin()))
            return false;
    }
    return true;
}

std::optional<Screenshot::Image> Screenshot::capture(GtkWidget* widget)
{
    GdkTexture* texture = render(widget);
    if (!texture)
        return std::nullopt;
    Image image;
    image.width = gdk_texture_get_width(texture);
    image.height = gdk_texture_get_height(texture);
    std::vector<std::uint8_t> native(static_cast<std::size_t>(image.width * image.height * 4));
    // GDK_MEMORY_DEFAULT: premultiplied B, G, R, A bytes on little-endian
    // machines, which is what cairo draws.
    gdk_texture_download(texture, native.data(), static_cast<gsize>(image.width * 4));
    g_object_unref(texture);
    image.rgba.resize(native.size());
    for (std::size_t i = 0; i < native.size(); i += 4) {
        std::uint32_t pixel;
        // Read as a whole machine word, the pixel has alpha in its top byte on either byte order.
        std::copy_n(&native[i], 4, reinterpret_cast<std::uint8_t*>(&pixel));
        std::uint8_t a = static_cast<std::uint8_t>(pixel >> 24);
        auto straight = [a](std::uint32_t component) -> std::uint8_t {
            if (a == 0)
                return 0;
            // Divides alpha out again, rounding to nearest: component 64 at alpha 128 gives (64 *
            // 255 + 64) / 128 = 128. The cap keeps a component above its alpha within a byte.
            return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (component * 255 + a / 2) / a));
        };
        image.rgba[i] = straight((pixel >> 16) & 0xff);
        image.rgba[i + 1] = straight((pixel >> 8) & 0xff);
        image.rgba[i + 2] = straight(pixel & 0xff);
        image.rgba[i + 3] = a;
    }
    return image;
}

bool Screenshot::save(GtkWidget* widget, const std::string& path)
{
    GdkTexture* texture = render(widget);
    if (!texture)
        return false;
    bool saved = gdk_texture_save_to_png(texture, path.c_str());
    g_object_unref(texture);
    return saved;
}

}
