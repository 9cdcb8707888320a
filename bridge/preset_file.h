// Preset files that name this plug-in: dragged into a host, one of them makes
// the host insert the plug-in. They carry the component's identifying keys
// and no state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// A four-character code text as the number a host compares: the first four
// UTF-8 bytes, first byte highest, when the text is at least four UTF-16 code
// units long; 0 for a shorter text. Further characters are ignored.
std::uint32_t packCodeText(std::string_view text) noexcept;

// The preset as an XML property list: a dictionary of "manufacturer" ("Orvl"),
// "name" (as given, "Default" when none), "subtype" (packed, "Ovcl" when
// none), "type" ("aufx") and "version" (0), in that order. Nothing when the
// serialiser fails.
std::optional<std::string> presetPropertyList(std::optional<std::string_view> name,
                                              std::optional<std::string_view> subtype);

// Writes (every call rewrites) "<cleaned name>.aupreset" in the Presets folder,
// the name cleaned with the fallback "ORVELIN Plugin", and returns its path
// whether or not the write worked; the caller checks that the file exists.
std::filesystem::path ensureAUPresetFile(std::optional<std::string_view> name,
                                         std::optional<std::string_view> subtype);
