// The user's folder of page files: samples and MIDI clips the page hands
// over, and the preset files that name this plug-in. Names come from pages,
// so every file name goes through sanitizeFileName before it meets a path.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The only folders page files are ever written to.
enum class SupportFolder { Samples, Midi, Presets };

// "Samples", "MIDI" or "Presets".
std::string_view supportFolderName(SupportFolder folder) noexcept;

// <base>/ORVELINCloud/<folder>, created with its parents if missing, where
// <base> is $XDG_DATA_HOME (an absolute path), else $HOME/.local/share, else
// the temporary folder. When the folder cannot be created there, the same
// layout under the temporary folder ($TMPDIR, else /tmp) is created and
// returned even if that fails too. Looked up afresh on every call, so a
// changed environment or a removed folder is picked up.
std::filesystem::path orvelinSupportDir(SupportFolder folder);

// A name safe to use as one file name inside a support folder: the text after
// the last "/" (trailing ones set aside; a name of only "/" gives "/"), with
// every "/" and ":" turned into "_". NUL bytes, which no file name can hold
// and which would cut the path short in the system call, become "_" too. An
// absent or empty name, and a result that is empty, "." or "..", give
// `fallback`. Nothing else changes: case, spaces, dots, backslashes, length.
std::string sanitizeFileName(std::optional<std::string_view> name, std::string_view fallback);

// Where a cached file of this (cleaned) name lives: MIDI clips are the names
// ending in ".mid" in any letter case; everything else is a sample.
SupportFolder cacheFolderFor(std::string_view cleanName) noexcept;

// Writes `bytes` to `file` so that the file is either complete or absent:
// through a temporary file in the same folder, flushed to disk, then renamed
// over any earlier file. A symbolic link at `file` is replaced, not followed.
// Returns false (leaving no temporary file) when any step fails.
bool writeFileAtomically(const std::filesystem::path &file, std::string_view bytes);

// The whole content of a regular file, or nothing when it cannot be read.
std::optional<std::string> readWholeFile(const std::filesystem::path &file);
