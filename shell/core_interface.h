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
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/bridge_services.h"
#include "bridge/meter_feed.h"
#include "bridge/page_target.h"
#include "bridge/page_value.h"
#include "platform/au_types.h"
#include "platform/view_factory.h"

// Raised whenever the table's layout changes, so that an editor library left
// over from another build refuses to run instead of calling through a stale
// layout.
inline constexpr uint32_t kOrvelinCoreInterfaceVersion = 3;

struct OrvelinCoreInterface {
    uint32_t version = kOrvelinCoreInterfaceVersion;
    void (*initDefaultRackOnce)() = nullptr;
    void (*dispatchPageMessage)(std::string_view name, const PageValue &body, std::shared_ptr<PageTarget> source,
                                std::shared_ptr<PageTarget> editorWebView, BridgeServices &services) noexcept = nullptr;
    std::optional<std::string> (*meterFeedTick)(MeterFeedState &state) = nullptr;
    // The bundle's Contents/Resources folder, where the pages are; empty when
    // the core does not run from a bundle.
    std::string resourcesPath;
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
