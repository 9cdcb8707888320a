// Dragging a sample, a MIDI clip or a plug-in out of a page into the host
// ("nativeDrag"): the file is stored in the support folder, then the platform
// starts a drag that carries a reference to it, drawn as a small plate with
// a coloured badge and a label. Everything up to the start of the drag is
// decided here; drawing and the drag session belong to the platform side.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/page_target.h"
#include "bridge/page_value.h"
#include "bridge/rgba.h"

inline constexpr Rgba kDefaultPluginAccent{0.22, 0.74, 0.97, 1.0};
inline constexpr Rgba kMidiAccent{0.23, 0.51, 0.96, 1.0};
inline constexpr Rgba kSampleAccent{0.2, 0.83, 0.6, 1.0};

// The platform side that starts a drag of one file with the copy operation.
class DragStarter {
public:
    virtual ~DragStarter();
    // `fileUrl` is a file: URL of an existing file. `source` is the web view
    // whose page asked (null when none exists): the drag starts from its
    // window, else from the editor's.
    virtual void beginNativeDrag(const std::string &fileUrl, const std::string &label, const std::string &badge,
                                 Rgba accent, std::shared_ptr<PageTarget> source) = 0;
};

// Handles a "nativeDrag" body: stores the file ("sample" and "midi" kinds) or
// rewrites the preset file ("plugin"), and when the file exists, begins the
// drag with its label, badge and accent. Other kinds, and a file that is
// missing after the write, start nothing.
void handleNativeDrag(const PageValue &body, std::shared_ptr<PageTarget> source, DragStarter &starter);

// The accent colour of hexadecimal text such as "#1E90FF": texts of at most
// five UTF-16 code units (and none) give kDefaultPluginAccent; otherwise one
// leading "#" is dropped and an unsigned 32-bit hexadecimal number is read
// from the start (white space skipped, "0x" allowed, all bits set when it
// overflows, 0 without digits), whose low 24 bits are red, green and blue.
Rgba colorFromHexString(std::optional<std::string_view> text);

// A file: URL for an absolute path, every byte outside the unreserved URL
// characters and "/" percent-encoded.
std::string fileUrlFromPath(const std::filesystem::path &path);

// What the drag shows, in points, origin at the image's lower-left corner
// and y upward: a rounded plate outlined in the accent, the badge in bold
// monospaced type, the label in semibold type cut with an ellipsis.
struct DragImageLayout {
    static constexpr double kWidth = 236.0;
    static constexpr double kHeight = 36.0;
    static constexpr double kPlateX = 1.0, kPlateY = 1.0, kPlateWidth = 234.0, kPlateHeight = 34.0;
    static constexpr double kPlateCornerRadius = 9.0;
    static constexpr Rgba kPlateFill{0.09, 0.10, 0.13, 0.95};
    static constexpr double kPlateOutlineWidth = 1.6;
    static constexpr double kBadgeX = 10.0, kBadgeY = 11.0, kBadgeFontSize = 9.5;
    static constexpr double kLabelX = 56.0, kLabelY = 9.0, kLabelWidth = 170.0, kLabelHeight = 18.0;
    static constexpr double kLabelFontSize = 11.5;
};

struct DragPoint {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const DragPoint &, const DragPoint &) = default;
};

struct DragRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const DragRect &, const DragRect &) = default;
};

// The image's frame for a pointer at `pointer` in the source view: the
// pointer sits 18 points in from the image's left edge, halfway up (halfway
// down too, so the frame is the same with y growing downward).
DragRect dragFrame(DragPoint pointer);

// A pointer event as the drag needs it. `window` identifies the window the
// event belongs to; 0 means none.
enum class PointerEventKind { LeftMouseDown, LeftMouseDragged, Other };
struct PointerEvent {
    PointerEventKind kind = PointerEventKind::Other;
    std::uintptr_t window = 0;
    DragPoint location;  // in its window
    friend bool operator==(const PointerEvent &, const PointerEvent &) = default;
};

struct DragEvent {
    PointerEvent event;
    // True when no recorded event fits and the platform must make this one:
    // no modifier keys, time since system start, event number 0, one click,
    // pressure 1.
    bool synthesized = false;
    friend bool operator==(const DragEvent &, const DragEvent &) = default;
};

// The event a drag starts with: the newest recorded left press or drag
// (`recorded`, else the application's `current` event) when it is one and
// belongs to the target window (any window when there is no target window);
// otherwise a made-up left drag at the pointer's position in the target
// window, or at (0, 0) in no window when there is no target window.
DragEvent chooseDragEvent(const std::optional<PointerEvent> &recorded, const std::optional<PointerEvent> &current,
                          std::uintptr_t targetWindow, DragPoint pointerInTargetWindow);
