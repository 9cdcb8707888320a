/*
 * Draws meter frames as two stacked panels sharing one time axis, and sends the picture through an
 * OutputFile. writePitchPlot() picks the cairo surface, has draw() paint it, then lets cairo push
 * the encoded bytes through a callback into writeAll(). draw() derives the scales from the frames
 * first, since the frames, grids and curves all depend on them. The output must already be open,
 * and it is committed only after cairo reports success, so a failed plot leaves an existing
 * regular file in place.
 */
#include "tools/render/pitch_plot.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "tools/render/render_report.h"

namespace {

// Sizes are in cairo units, with y growing downwards. The margins leave 1200 - 70 - 20 = 1110
// units for the time axis, and drawFrame() and draw() must use the same figures for grid and
// curves to line up.
constexpr double kWidth = 1200.0;
constexpr double kHeight = 720.0;
constexpr double kLeft = 70.0;
constexpr double kRight = 20.0;

struct Panel {
    double top, bottom;
    double low, high;  // value range
    // Maps a value to a height, with low at the bottom edge and high at the top. Values out of
    // range are pinned to the edge, so curves stay inside the panel. In the level panel (480 to
    // 680, -60 to 0), -12 gives t = 0.8 and y = 680 - 160 = 520. low and high must differ, or the
    // division fails.
    double y(double value) const {
        const double t = (value - low) / (high - low);
        return bottom - std::clamp(t, 0.0, 1.0) * (bottom - top);
    }
};

struct Colour {
    double r, g, b;
};

void setColour(cairo_t *cr, Colour c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

void text(cairo_t *cr, double x, double y, const std::string &s, double size = 12.0) {
    cairo_set_font_size(cr, size);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
}

void drawFrame(cairo_t *cr, const Panel &panel, double seconds, const std::string &label) {
    setColour(cr, {0.16, 0.17, 0.2});
    cairo_rectangle(cr, kLeft, panel.top, kWidth - kLeft - kRight, panel.bottom - panel.top);
    cairo_fill(cr);
    setColour(cr, {0.75, 0.77, 0.8});
    text(cr, kLeft, panel.top - 8.0, label, 13.0);
    // One vertical grid line a second.
    cairo_set_line_width(cr, 1.0);
    // The cast drops the fraction, so the last line is never past the end: 2.5 seconds gives lines
    // at 0, 1 and 2, with second 1 at 70 + 1110 / 2.5 = 514.
    for (int s = 0; s <= static_cast<int>(seconds); ++s) {
        const double x = kLeft + (kWidth - kLeft - kRight) * s / std::max(seconds, 1e-9);
        setColour(cr, {1, 1, 1}, 0.08);
        cairo_move_to(cr, x, panel.top);
        cairo_line_to(cr, x, panel.bottom);
        cairo_stroke(cr);
        setColour(cr, {0.6, 0.62, 0.66});
        text(cr, x - 4.0, panel.bottom + 16.0, std::to_string(s) + "s", 11.0);
    }
}

void draw(cairo_t *cr, const std::vector<MeterFrame> &meters, const std::string &title) {
    setColour(cr, {0.1, 0.105, 0.12});
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    setColour(cr, {0.93, 0.94, 0.96});
    text(cr, kLeft, 28.0, title, 16.0);

    // The last frame's time sets the full width, so the frames have to be in time order. With no
    // frames, an empty one-second axis is drawn.
    const double seconds = meters.empty() ? 1.0 : meters.back().seconds;
    // The lower bound on seconds prevents a division by zero when the last frame is at time 0.
    const auto x = [&](double t) { return kLeft + (kWidth - kLeft - kRight) * t / std::max(seconds, 1e-9); };

    // Pitch range: the notes that occur, with some room.
    double low = 1e9;
    double high = -1e9;
    for (const MeterFrame &f : meters) {
        // A negative noteMidi marks a frame without a held pitch; its other pitch values must not
        // stretch the range.
        if (f.meters.noteMidi < 0) continue;
        low = std::min({low, static_cast<double>(f.meters.rawMidi), static_cast<double>(f.meters.targetMidi)});
        high = std::max({high, static_cast<double>(f.meters.rawMidi), static_cast<double>(f.meters.targetMidi)});
    }
    // The starting values are still crossed only if no frame held a pitch, and then a fixed range
    // of 48 to 72 is used.
    if (low > high) {
        low = 48.0;
        high = 72.0;
    }
    // The margin of 2 on both sides also keeps the range from being zero when a single pitch
    // occurs. Pitches from 60.3 to 64.7 give a panel from 58 to 67.
    const Panel pitch{60.0, 430.0, std::floor(low) - 2.0, std::ceil(high) + 2.0};
    const Panel level{480.0, 680.0, -60.0, 0.0};
    drawFrame(cr, pitch, seconds, "pitch: detected (blue) and target note (orange)");
    drawFrame(cr, level, seconds, "level: peak (green), RMS (teal), gain reduction (red), dB");

    for (int note = static_cast<int>(pitch.low); note <= static_cast<int>(pitch.high); ++note) {
        const double y = pitch.y(note);
        // Multiples of 12, such as 60, get a brighter line to mark the octaves.
        setColour(cr, {1, 1, 1}, note % 12 == 0 ? 0.18 : 0.06);
        cairo_move_to(cr, kLeft, y);
        cairo_line_to(cr, kWidth - kRight, y);
        cairo_stroke(cr);
        setColour(cr, {0.6, 0.62, 0.66});
        text(cr, 18.0, y + 4.0, noteName(note), 10.0);
    }
    // Six lines from -60 to 0, matching the range of the level panel and 40 units apart.
    for (int db = -60; db <= 0; db += 12) {
        const double y = level.y(db);
        setColour(cr, {1, 1, 1}, 0.08);
        cairo_move_to(cr, kLeft, y);
        cairo_line_to(cr, kWidth - kRight, y);
        cairo_stroke(cr);
        setColour(cr, {0.6, 0.62, 0.66});
        text(cr, 24.0, y + 4.0, std::to_string(db), 10.0);
    }

    // Target notes as steps, detected pitch as a line; both break where no pitch is held.
    const auto series = [&](const Panel &panel, Colour colour, double width, auto value, auto present) {
        setColour(cr, colour);
        cairo_set_line_width(cr, width);
        bool drawing = false;
        for (const MeterFrame &f : meters) {
            if (!present(f)) {
                drawing = false;
                continue;
            }
            const double px = x(f.seconds);
            const double py = panel.y(value(f));
            if (drawing) {
                cairo_line_to(cr, px, py);
            } else {
                cairo_move_to(cr, px, py);
                drawing = true;
            }
        }
        cairo_stroke(cr);
    };
    const auto held = [](const MeterFrame &f) { return f.meters.noteMidi >= 0; };
    const auto always = [](const MeterFrame &) { return true; };
    // The wider target curve goes first so that the thinner detected pitch stays visible on top.
    // The colours of all five curves are named in the labels given to drawFrame().
    series(pitch, {1.0, 0.6, 0.2}, 3.0, [](const MeterFrame &f) { return static_cast<double>(f.meters.targetMidi); }, held);
    series(pitch, {0.35, 0.65, 1.0}, 1.6, [](const MeterFrame &f) { return static_cast<double>(f.meters.rawMidi); }, held);
    series(level, {0.35, 0.85, 0.45}, 1.2, [](const MeterFrame &f) { return static_cast<double>(f.meters.peakDb); }, always);
    series(level, {0.3, 0.75, 0.8}, 1.6, [](const MeterFrame &f) { return static_cast<double>(f.meters.rmsDb); }, always);
    series(level, {0.95, 0.35, 0.35}, 1.6, [](const MeterFrame &f) { return static_cast<double>(f.meters.grDb); }, always);
}

}  // namespace

bool writePitchPlot(OutputFile &output, const std::vector<MeterFrame> &meters, const std::string &title,
                    std::string &error) {
    // The comparison is exact, and a name with a different extension gets PNG.
    const bool svg = std::filesystem::path(output.name()).extension() == ".svg";
    // cairo reports only that a write failed; the reason is kept here.
    struct Destination {
        int descriptor;
        int failure;
    } destination{output.descriptor(), 0};
    // cairo takes a plain function pointer, so the lambda captures nothing and reaches the
    // destination through closure. errno is saved at once, before later calls can change it.
    const cairo_write_func_t write = [](void *closure, const unsigned char *data, unsigned int length) {
        auto *to = static_cast<Destination *>(closure);
        if (writeAll(to->descriptor, data, length)) return CAIRO_STATUS_SUCCESS;
        to->failure = errno;
        return CAIRO_STATUS_WRITE_ERROR;
    };
    cairo_surface_t *surface =
        svg ? cairo_svg_surface_create_for_stream(write, &destination, kWidth, kHeight)
            : cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kWidth), static_cast<int>(kHeight));
    cairo_t *cr = cairo_create(surface);
    draw(cr, meters, title);
    cairo_destroy(cr);
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    if (svg) {
        // Finishing makes cairo write out the rest of the SVG, so the status is meaningful only
        // after it. The PNG branch sends its bytes in the single call below.
        cairo_surface_finish(surface);
        status = cairo_surface_status(surface);
    } else {
        status = cairo_surface_write_to_png_stream(surface, write, &destination);
    }
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        // A saved errno is more specific than cairo's general write error, so it is preferred; 0
        // means the failure arose within cairo itself.
        error = "cannot write " + output.shownName() + ": " +
                (destination.failure != 0 ? std::strerror(destination.failure) : cairo_status_to_string(status));
        return false;
    }
    return output.commit(error);
}
