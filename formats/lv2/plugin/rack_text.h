// The rack as the text of a "dspRack" message: how the LV2 plug-in saves it
// in a session, sends it to its editor and reads it back.
#pragma once

#include <string>
#include <string_view>

struct LiveBlock;

// The live rack's slots, in order, as a JSON array of {name, amount, active}.
std::string rackText(const LiveBlock &live);

// Lays out the live rack from the text; false (and nothing changed) when the
// text is no JSON array.
bool applyRackText(std::string_view text, const LiveBlock &live);
