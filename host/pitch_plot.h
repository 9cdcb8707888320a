// A picture of one render: the detected pitch against the target note, and
// the levels, over time. PNG or SVG by the file's extension, drawn with cairo
// alone (no toolkit).
#pragma once

#include <string>
#include <vector>

#include "host/render_session.h"

bool writePitchPlot(const std::string &path, const std::vector<MeterFrame> &meters,
                    const std::string &title, std::string &error);
