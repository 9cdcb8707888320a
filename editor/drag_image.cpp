/*
 * Paints the plate, the badge and the label, in that order, on a new ARGB surface with cairo and
 * Pango. The order carries state: the badge is drawn with the accent source set for the plate's
 * outline, and the label comes last because its clip would cut whatever was drawn after it. The
 * two text layouts are released as soon as they are shown, and only the surface is left for the
 * caller.
 */
#include "editor/drag_image.h"

#include <pango/pangocairo.h>

#include <cmath>

#include "bridge/drag_out.h"

namespace {

using L = DragImageLayout;

// The layout's numbers have y growing upward from the bottom edge; cairo's
// grow downward from the top.
double topOf(double bottomUp, double height) { return L::kHeight - bottomUp - height; }

// Adds four quarter circles, clockwise from the top right corner; cairo joins each arc to the end
// of the one before, which draws the straight sides. The new sub-path stops a line from running in
// from an earlier current point.
void roundedRectangle(cairo_t *cr, double x, double y, double width, double height, double radius) {
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + width - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + height - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// The caller owns the layout and must unref it. The layout keeps its own copy of the font
// description, so that one is freed here.
PangoLayout *textLayout(cairo_t *cr, const std::string &text, const char *family, PangoWeight weight, double size) {
    PangoLayout *layout = pango_cairo_create_layout(cr);
    PangoFontDescription *font = pango_font_description_new();
    pango_font_description_set_family(font, family);
    pango_font_description_set_weight(font, weight);
    // Points of the layout are pixels of the image.
    pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}

}  // namespace

cairo_surface_t *drawDragImage(const std::string &label, const std::string &badge, Rgba accent) {
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(L::kWidth),
                                                          static_cast<int>(L::kHeight));
    cairo_t *cr = cairo_create(surface);

    roundedRectangle(cr, L::kPlateX, topOf(L::kPlateY, L::kPlateHeight), L::kPlateWidth, L::kPlateHeight,
                     L::kPlateCornerRadius);
    cairo_set_source_rgba(cr, L::kPlateFill.red, L::kPlateFill.green, L::kPlateFill.blue, L::kPlateFill.alpha);
    // Keeps the path, so the stroke below follows the same outline.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, accent.red, accent.green, accent.blue, accent.alpha);
    cairo_set_line_width(cr, L::kPlateOutlineWidth);
    cairo_stroke(cr);

    // The badge is never cut: its layout has no width.
    PangoLayout *badgeLayout = textLayout(cr, badge, "Monospace", PANGO_WEIGHT_BOLD, L::kBadgeFontSize);
    int badgeWidth = 0;
    int badgeHeight = 0;
    pango_layout_get_pixel_size(badgeLayout, &badgeWidth, &badgeHeight);
    // Pango places text by its top edge, while kBadgeY measures from the image's bottom to the
    // badge's bottom, so the measured height is taken off as well.
    cairo_move_to(cr, L::kBadgeX, L::kHeight - L::kBadgeY - badgeHeight);
    pango_cairo_show_layout(cr, badgeLayout);
    g_object_unref(badgeLayout);

    PangoLayout *labelLayout = textLayout(cr, label, "Sans", PANGO_WEIGHT_SEMIBOLD, L::kLabelFontSize);
    // Pango shortens text only when a width is set, and single paragraph mode keeps a line break
    // in the label from starting a second line.
    pango_layout_set_width(labelLayout, static_cast<int>(L::kLabelWidth * PANGO_SCALE));
    pango_layout_set_ellipsize(labelLayout, PANGO_ELLIPSIZE_END);
    pango_layout_set_single_paragraph_mode(labelLayout, TRUE);
    cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
    cairo_rectangle(cr, L::kLabelX, topOf(L::kLabelY, L::kLabelHeight), L::kLabelWidth, L::kLabelHeight);
    cairo_clip(cr);
    cairo_move_to(cr, L::kLabelX, topOf(L::kLabelY, L::kLabelHeight));
    pango_cairo_show_layout(cr, labelLayout);
    g_object_unref(labelLayout);

    cairo_destroy(cr);
    // Finishes pending drawing before anyone reads the pixels directly. The surface outlives the
    // context, which held only its own reference.
    cairo_surface_flush(surface);
    return surface;
}
