// How the editor library reaches the core library.
//
// The audio path must never load a UI toolkit, so the editor (GTK, WebKit)
// is a second library in the bundle, Contents/Linux/OrvelinVarovEditor.so,
// which the core opens only when a host asks for a view. The process-wide
// settings block, the rack and the dispatcher exist once, in the core; the
// editor uses them only through this table. Both libraries are built from
// these headers by the same compiler in one build, so C++ types cross freely.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_services.h"
#include "bridge/meter_feed.h"
#include "bridge/page_target.h"
#include "bridge/page_value.h"
#include "bridge/settings_destination.h"
#include "formats/au/au_types.h"
#include "formats/au/view_factory.h"

// Raised whenever the table's layout changes, so that an editor library left
// over from another build refuses to run instead of calling through a stale
// layout.
inline constexpr uint32_t kOrvelinCoreInterfaceVersion = 4;

struct OrvelinCoreInterface {
    uint32_t version = kOrvelinCoreInterfaceVersion;
    void (*initDefaultRackOnce)() = nullptr;
    void (*dispatchPageMessage)(std::string_view name, const PageValue &body, std::shared_ptr<PageTarget> source,
                                std::shared_ptr<PageTarget> editorWebView, BridgeServices &services,
                                SettingsDestination &destination) noexcept = nullptr;
    // Where the editor's settings and rack messages go: the process-wide
    // block in the Audio Unit; a host of its own for an LV2 editor.
    SettingsDestination *settings = nullptr;
    // One meter tick: the line for the page, or nothing (bridge/meter_feed.h).
    std::function<std::optional<std::string>(MeterFeedState &state)> meterFeedTick;
    // The bundle's Contents/Resources folder, where the pages are; empty when
    // the core does not run from a bundle.
    std::string resourcesPath;
    // Tells this editor's pages from those of other editors in the same
    // process, which would otherwise hear each other's settings on their
    // shared channel; empty where all editors show the same settings.
    std::string editorId;
};

// The editor library's file name inside Contents/Linux, and its one entry:
// makes a host view as the view factory's uiViewForAudioUnit does. The core
// table must outlive every view made with it.
inline constexpr const char *kOrvelinEditorLibraryName = "OrvelinVarovEditor.so";
inline constexpr const char *kOrvelinEditorEntryName = "OrvelinVarovEditorMakeHostView";
using OrvelinEditorEntry = void *(*)(const OrvelinCoreInterface *core, AudioUnit unit, float preferredWidth,
                                     float preferredHeight);

// The core's table, with the given resources folder.
OrvelinCoreInterface makeCoreInterface(std::string resourcesPath);

// The view factory the view-factory property names: the entry bears the class
// name, "OrvelinVarovAUCocoaView", and returns the factory's table.
extern "C" __attribute__((visibility("default"))) const AUViewFactory *OrvelinVarovAUCocoaView(void);
