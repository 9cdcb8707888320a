/*
 * Stores Base64 text from a page as a file. The name is cleaned first because it decides both the
 * folder and the file name; only then is the text decoded and the result written.
 */
#include "bridge/sample_cache.h"

#include <optional>
#include <string>

#include "bridge/base64.h"
#include "bridge/support_folder.h"

void storeCachedSample(const PageValue &body) {
    const std::string name = sanitizeFileName(body.stringField("name"), "sample.wav");
    const std::optional<std::string_view> base64 = body.stringField("base64");
    if (!base64 || base64->empty()) return;
    const std::filesystem::path folder = orvelinSupportDir(cacheFolderFor(name));
    writeDecodedBase64(folder / name, *base64);
}

bool writeDecodedBase64(const std::filesystem::path &file, std::string_view base64) {
    const std::optional<std::string> bytes = decodeBase64(base64);
    if (!bytes || bytes->empty()) return false;
    return writeFileAtomically(file, *bytes);
}
