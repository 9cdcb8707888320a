// The cache of samples and MIDI clips that pages fill, on the "cacheSample"
// channel and through drag-out, and read back as HTTP request bodies.
#pragma once

#include <filesystem>
#include <string_view>

#include "bridge/page_value.h"

// Handles a "cacheSample" body: stores the Base64 of "base64" under the
// cleaned "name" (fallback "sample.wav") in the MIDI or Samples folder,
// replacing an earlier file of that name. Missing or empty Base64 stores
// nothing and creates no folder; text that decodes to nothing creates the
// folder but no file. Nothing is answered; a failed write is silent.
void storeCachedSample(const PageValue &body);

// Decodes `base64` and writes the bytes atomically to `file`, unless the text
// does not decode or decodes to no bytes. True when the file was written.
bool writeDecodedBase64(const std::filesystem::path &file, std::string_view base64);
