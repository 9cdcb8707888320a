// Routing of page messages: every message that any page posts, on any of the
// seven channels, comes through here on the main thread.
#pragma once

#include <memory>
#include <string_view>

#include "bridge/bridge_services.h"
#include "bridge/page_target.h"
#include "bridge/page_value.h"
#include "bridge/settings_destination.h"

// Hands the message to its channel's handler or service. Answers go to
// `source` (the web view whose page posted it) while that still exists, else
// to `editorWebView`; either may be null. A name that is not exactly one of
// the channel names, or a body of the wrong kind for the channel, drops the
// message without an answer. Settings and rack messages go to `destination`.
// Never throws.
void dispatchPageMessage(std::string_view name, const PageValue &body, std::shared_ptr<PageTarget> source,
                         std::shared_ptr<PageTarget> editorWebView, BridgeServices &services,
                         SettingsDestination &destination) noexcept;
