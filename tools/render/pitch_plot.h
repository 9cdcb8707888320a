// A picture of one render: the detected pitch against the target note, and
// the levels, over time. PNG or SVG by the file's extension, drawn with cairo
// alone (no toolkit).
#pragma once

#include <string>
#include <vector>

#include "tools/render/output_file.h"
#include "tools/render/render_session.h"

// Draws into `output` (PNG or SVG by its name's extension) and commits it.
bool writePitchPlot(OutputFile &output, const std::vector<MeterFrame> &meters, const std::string &title,
                    std::string &error);
