/*
 * Builds a small property list with libplist and writes it to the Presets folder.
 * ensureAUPresetFile derives the path from the cleaned name, while presetPropertyList puts the
 * uncleaned name inside the file, beside codes packed by packCodeText. If the list cannot be made,
 * nothing is written, so a file from an earlier call stays as it was.
 */
#include "bridge/preset_file.h"

#include <plist/plist.h>

#include <memory>

#include "bridge/support_folder.h"
#include "bridge/utf8_text.h"

namespace {

struct PlistFree {
    void operator()(plist_t node) const noexcept { plist_free(node); }
};
using PlistOwner = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree>;

struct XmlFree {
    void operator()(char *xml) const noexcept { plist_to_xml_free(xml); }
};

}  // namespace

std::uint32_t packCodeText(std::string_view text) noexcept {
    if (utf16Length(text) < 4) return 0;
    std::uint32_t code = 0;
    // "aufx" builds up as 0x61, 0x6175, 0x617566, then 0x61756678. The cast to unsigned char keeps
    // a byte of 0x80 or more from being sign-extended over the bytes before it.
    for (std::size_t i = 0; i < 4; ++i) code = (code << 8) | static_cast<unsigned char>(text[i]);
    return code;
}

std::optional<std::string> presetPropertyList(std::optional<std::string_view> name,
                                              std::optional<std::string_view> subtype) {
    // The dictionary takes ownership of each node set into it, so freeing this root frees them
    // too.
    PlistOwner dictionary(plist_new_dict());
    if (!dictionary) return std::nullopt;
    // libplist takes a terminated string, which a string_view does not guarantee.
    const std::string nameText(name.value_or("Default"));
    // Insertion order is the order the serialiser writes.
    plist_dict_set_item(dictionary.get(), "manufacturer", plist_new_uint(packCodeText("Orvl")));
    plist_dict_set_item(dictionary.get(), "name", plist_new_string(nameText.c_str()));
    plist_dict_set_item(dictionary.get(), "subtype", plist_new_uint(packCodeText(subtype.value_or("Ovcl"))));
    plist_dict_set_item(dictionary.get(), "type", plist_new_uint(packCodeText("aufx")));
    plist_dict_set_item(dictionary.get(), "version", plist_new_uint(0));
    char *xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(dictionary.get(), &xml, &length);
    // Owned before the checks, so that the early return frees the buffer too.
    const std::unique_ptr<char, XmlFree> owned(xml);
    if (xml == nullptr || length == 0) return std::nullopt;
    return std::string(xml, length);
}

std::filesystem::path ensureAUPresetFile(std::optional<std::string_view> name,
                                         std::optional<std::string_view> subtype) {
    const std::filesystem::path file =
        orvelinSupportDir(SupportFolder::Presets) / (sanitizeFileName(name, "ORVELIN Plugin") + ".aupreset");
    if (const std::optional<std::string> xml = presetPropertyList(name, subtype)) writeFileAtomically(file, *xml);
    return file;
}
