/*
 * Decides what happens when a page asks for a plug-in's window, and leaves making the window to
 * the PluginWindowHost. A request goes from the slug to its visible window if there is one,
 * otherwise to an index file on disk, then to a setup with title, centred frame and page content,
 * and last to the host. The table windows_ is the state that changes: open adds to it, and
 * windowClosing and closeAll take entries out. A request that fails on the way returns silently
 * and leaves the table unchanged.
 */
#include "bridge/plugin_windows.h"

#include <system_error>
#include <utility>
#include <vector>

#include "bridge/support_folder.h"
#include "bridge/utf8_text.h"

#ifndef ORVELIN_PREVIEW_ROOT
#define ORVELIN_PREVIEW_ROOT ""
#endif

namespace fs = std::filesystem;

namespace {

bool isFile(const fs::path &path) {
    // The error_code overload turns a failed lookup into false instead of an exception.
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

PluginWindow::~PluginWindow() = default;
PluginWindowHost::~PluginWindowHost() = default;

fs::path developmentPreviewRoot() { return fs::path(ORVELIN_PREVIEW_ROOT); }

WindowSize pluginWindowSize(std::string_view slug) {
    if (slug == "orvelin-cloud") return {376, 700};
    if (slug == "orvelin-reverb") return {680, 580};
    return {940, 620};
}

std::string pluginWindowTitle(std::string_view slug, std::optional<std::string_view> name) {
    return std::string(name.value_or(slug)) + " \u2014 ORVELIN Live Host";
}

// A 940 × 620 window on a 1440 × 900 screen at (0, 0) gets x = (1440 - 940) / 2 = 250 and y = (900
// - 620) / 2 = 140. With no screen the same window gets the origin (-470, -310); its size is kept.
WindowFrame centredWindowFrame(std::optional<WindowFrame> visibleFrame, WindowSize size) {
    const WindowFrame screen = visibleFrame.value_or(WindowFrame{});
    return WindowFrame{screen.x + (screen.width - size.width) / 2, screen.y + (screen.height - size.height) / 2,
                       size.width, size.height};
}

bool isPluginSlug(std::string_view slug) {
    return !slug.empty() && slug != "." && slug != ".." && slug.find('/') == std::string_view::npos &&
           slug.find('\0') == std::string_view::npos;
}

std::optional<fs::path> findPluginPage(const fs::path &resources, const fs::path &previewRoot, std::string_view slug) {
    // Checked before any path is built: appending an absolute path would discard the folder to its
    // left, and ".." would climb out of it.
    if (!isPluginSlug(slug)) return std::nullopt;
    if (!resources.empty()) {
        fs::path bundled = resources / "plugins" / slug / "index.html";
        if (isFile(bundled)) return bundled;
    }
    if (!previewRoot.empty()) {
        fs::path preview = previewRoot / slug / "preview" / "index.html";
        if (isFile(preview)) return preview;
    }
    return std::nullopt;
}

PluginPageLoad pluginPageLoad(const fs::path &indexFile) {
    PluginPageLoad load{indexFile, indexFile.parent_path(), std::nullopt};
    if (std::optional<std::string> text = readWholeFile(indexFile); text && isValidUtf8(*text)) {
        load.html = std::move(*text);
    }
    return load;
}

ChildPluginWindows::ChildPluginWindows(std::shared_ptr<PluginWindowHost> host, fs::path resources,
                                       fs::path previewRoot)
    : host_(std::move(host)), resources_(std::move(resources)), previewRoot_(std::move(previewRoot)) {}

void ChildPluginWindows::open(const PageValue &body) { open(body.stringField("slug"), body.stringField("name")); }

void ChildPluginWindows::open(std::optional<std::string_view> slug, std::optional<std::string_view> name) {
    if (!host_ || !slug || slug->empty()) return;
    // A minimised window does not count: the page asked to see its window,
    // so a new one opens and takes the old one's place in the table.
    if (const std::shared_ptr<PluginWindow> existing = windowFor(*slug); existing && existing->isVisible()) {
        existing->bringToFront();
        return;
    }
    const std::optional<fs::path> page = findPluginPage(resources_, previewRoot_, *slug);
    if (!page) return;
    const WindowSize size = pluginWindowSize(*slug);
    const PluginWindowSetup setup{std::string(*slug), pluginWindowTitle(*slug, name),
                                centredWindowFrame(host_->mainScreenVisibleFrame(), size), pluginPageLoad(*page)};
    std::shared_ptr<PluginWindow> window = host_->createPluginWindow(setup);
    // Only a window that was made replaces the entry, so a failed creation leaves a minimised
    // predecessor in the table.
    if (!window) return;
    windows_.insert_or_assign(setup.slug, window);
    window->bringToFront();
}

void ChildPluginWindows::windowClosing(const PluginWindow &window) {
    // Matched by address, not by slug: when a minimised window that was already replaced closes
    // later, the newer window under the same slug stays.
    std::erase_if(windows_, [&](const auto &entry) { return entry.second.get() == &window; });
}

void ChildPluginWindows::closeAll() {
    // Emptied first: closing a window calls back into windowClosing.
    std::map<std::string, std::shared_ptr<PluginWindow>, std::less<>> closing;
    // The local map keeps the handles alive during the loop, and windowClosing finds nothing to
    // erase instead of invalidating the iterator in use.
    closing.swap(windows_);
    for (const auto &[slug, window] : closing) window->close();
}

std::shared_ptr<PluginWindow> ChildPluginWindows::windowFor(std::string_view slug) const {
    const auto found = windows_.find(slug);
    return found != windows_.end() ? found->second : nullptr;
}
