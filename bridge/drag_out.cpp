/*
 * Turns a page's drag message into a native drag of a file on disk. handleNativeDrag picks the
 * route by the message's kind; a helper then writes or finds the file and hands its URL, name,
 * badge and accent colour to the DragStarter, but only once the file is known to exist. The
 * remaining functions work purely from their arguments: they parse the colour, build the URL,
 * place the drag image and choose the mouse event a drag starts from.
 */
#include "bridge/drag_out.h"

#include <cstdint>
#include <system_error>

#include "bridge/ascii_text.h"
#include "bridge/preset_file.h"
#include "bridge/sample_cache.h"
#include "bridge/support_folder.h"
#include "bridge/utf8_text.h"

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path &path) {
    // The overload with an error code makes a missing or unreachable path count as no file instead
    // of throwing.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

void dragCachedFile(const PageValue &body, bool clip, std::shared_ptr<PageTarget> source, DragStarter &starter) {
    // The cleaned name serves both as the last part of the path and as the label of the drag, with
    // a fallback to suit the type.
    const std::string name = sanitizeFileName(body.stringField("name"), clip ? "clip.mid" : "sample.wav");
    const fs::path file = orvelinSupportDir(clip ? SupportFolder::Midi : SupportFolder::Samples) / name;
    if (const std::optional<std::string_view> base64 = body.stringField("base64"); base64 && !base64->empty()) {
        writeDecodedBase64(file, *base64);
    }
    // A file cached earlier is dragged even when this message brought none.
    if (!isFile(file)) return;
    starter.beginNativeDrag(fileUrlFromPath(file), name, clip ? "MIDI" : "WAV", clip ? kMidiAccent : kSampleAccent,
                            std::move(source));
}

void dragPluginPreset(const PageValue &body, std::shared_ptr<PageTarget> source, DragStarter &starter) {
    const std::string_view name = body.stringField("name").value_or("ORVELIN Plugin");
    const std::string_view subtype = body.stringField("subtype").value_or("Ovcl");
    const fs::path file = ensureAUPresetFile(name, subtype);
    if (!isFile(file)) return;
    starter.beginNativeDrag(fileUrlFromPath(file), std::string(name), "AU", colorFromHexString(body.stringField("color")),
                            std::move(source));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

DragStarter::~DragStarter() = default;

// A message without a kind is treated as a sample, and an unknown kind does nothing. A "sample"
// whose name belongs in the MIDI folder is dragged as a clip.
void handleNativeDrag(const PageValue &body, std::shared_ptr<PageTarget> source, DragStarter &starter) {
    const std::string_view kind = body.stringField("kind").value_or("sample");
    if (kind == "sample" || kind == "midi") {
        // The clip test reads the name as sent, before it is cleaned.
        const bool clip = kind == "midi" || cacheFolderFor(body.stringField("name").value_or("")) == SupportFolder::Midi;
        dragCachedFile(body, clip, std::move(source), starter);
    } else if (kind == "plugin") {
        dragPluginPreset(body, std::move(source), starter);
    }
}

Rgba colorFromHexString(std::optional<std::string_view> text) {
    // Needs at least six UTF-16 units, counting the "#"; this also guarantees that front() below
    // has a character to read.
    if (!text || utf16Length(*text) <= 5) return kDefaultPluginAccent;
    std::string_view rest = *text;
    if (rest.front() == '#') rest.remove_prefix(1);
    while (!rest.empty() && isAsciiSpace(rest.front())) rest.remove_prefix(1);
    // The prefix is dropped only when a hex digit follows it; otherwise parsing reads the 0 and
    // stops at the x.
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X') && hexDigit(rest[2]) >= 0) {
        rest.remove_prefix(2);
    }
    std::uint32_t number = 0;
    bool overflowed = false;
    for (const char c : rest) {
        const int digit = hexDigit(c);
        if (digit < 0) break;
        // Tested before the shift: above this limit the top four bits are in use and would be
        // lost, which happens at a ninth significant digit.
        overflowed = overflowed || number > 0x0FFFFFFFu;
        number = (number << 4) | static_cast<std::uint32_t>(digit);
    }
    // A number too large for 32 bits reads as all bits set.
    if (overflowed) number = 0xFFFFFFFFu;
    // Only the low 24 bits count, so "#336699" and "#FF336699" both give 0.2, 0.4, 0.6. The result
    // is always opaque.
    return Rgba{static_cast<double>((number >> 16) & 0xFF) / 255.0, static_cast<double>((number >> 8) & 0xFF) / 255.0,
                static_cast<double>(number & 0xFF) / 255.0, 1.0};
}

std::string fileUrlFromPath(const fs::path &path) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : path.native()) {
        // Unsigned, so that bytes above 127 index kHex correctly. Each byte is escaped on its own:
        // a space becomes %20 and a UTF-8 "ü" becomes %C3%BC.
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiAlnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url.push_back(c);
        } else {
            url.push_back('%');
            url.push_back(kHex[byte >> 4]);
            url.push_back(kHex[byte & 0xF]);
        }
    }
    return url;
}

// Places the image with the pointer 18 units in from its left edge and halfway up: a pointer at x
// 100 puts the edge at 82.
DragRect dragFrame(DragPoint pointer) {
    constexpr double kPointerInset = 18.0;
    return DragRect{pointer.x - kPointerInset, pointer.y - DragImageLayout::kHeight / 2, DragImageLayout::kWidth,
                    DragImageLayout::kHeight};
}

DragEvent chooseDragEvent(const std::optional<PointerEvent> &recorded, const std::optional<PointerEvent> &current,
                          std::uintptr_t targetWindow, DragPoint pointerInTargetWindow) {
    // A recorded event takes precedence even if it then fails the test below; the current event is
    // not tried in its place.
    const std::optional<PointerEvent> &candidate = recorded ? recorded : current;
    if (candidate &&
        (candidate->kind == PointerEventKind::LeftMouseDown || candidate->kind == PointerEventKind::LeftMouseDragged) &&
        (targetWindow == 0 || candidate->window == targetWindow)) {
        return DragEvent{*candidate, false};
    }
    // No usable press or drag was found, so one is made up at the pointer, or at the origin
    // without a window; the true flag marks it as such.
    const DragPoint location = targetWindow != 0 ? pointerInTargetWindow : DragPoint{};
    return DragEvent{PointerEvent{PointerEventKind::LeftMouseDragged, targetWindow, location}, true};
}
