// The picture under the pointer while a file is dragged out: a dark plate
// outlined in the accent colour, the badge in the accent and the label in
// white, cut with an ellipsis when it does not fit.
#pragma once

#include <cairo.h>

#include <string>

#include "bridge/rgba.h"

// A new 236 × 36 image surface (one pixel per point), transparent outside
// the plate. The caller owns it.
cairo_surface_t *drawDragImage(const std::string &label, const std::string &badge, Rgba accent);
