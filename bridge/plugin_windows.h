// Child plug-in pages ("openPlugin"): each slug's page opens in a floating
// window of its own, one window per slug. The decisions (which page, which
// size and title, where, whether to open or only bring to the front) are
// made here; the windows and their web views belong to the platform side.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/page_value.h"
#include "bridge/rgba.h"

// The development preview root, fixed when the plug-in is built (define
// ORVELIN_PREVIEW_ROOT as an absolute folder); empty in builds without one.
std::filesystem::path developmentPreviewRoot();

struct WindowFrame {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const WindowFrame &, const WindowFrame &) = default;
};

struct WindowSize {
    double width = 0.0;
    double height = 0.0;
    friend bool operator==(const WindowSize &, const WindowSize &) = default;
};

// Content size for a slug: 376 × 700 for "orvelin-cloud", 680 × 580 for
// "orvelin-reverb", 940 × 620 for any other.
WindowSize pluginWindowSize(std::string_view slug);

// "<name> — ORVELIN Live Host" (an em dash), with the slug when there is no
// name.
std::string pluginWindowTitle(std::string_view slug, std::optional<std::string_view> name);

// The window centred on the main screen's visible frame (all zeros when
// there is no main screen). Centring is the same whichever way y grows.
WindowFrame centredWindowFrame(std::optional<WindowFrame> visibleFrame, WindowSize size);

// Whether a page's slug can name a folder among the pages: one non-empty
// path component that is not "." or "..", with no "/" and no NUL. Anything
// else would let a page reach files outside the pages' folders.
bool isPluginSlug(std::string_view slug);

// The slug's index file: <resources>/plugins/<slug>/index.html when it
// exists, else <previewRoot>/<slug>/preview/index.html when there is a
// preview root and the file exists. Nothing for a slug that is not a
// plug-in slug.
std::optional<std::filesystem::path> findPluginPage(const std::filesystem::path &resources,
                                                    const std::filesystem::path &previewRoot, std::string_view slug);

// How the web view loads the page: the file's text as HTML with its folder
// as base, when the file reads as UTF-8 text; otherwise the file itself,
// with read access to its folder.
struct PluginPageLoad {
    std::filesystem::path indexFile;
    std::filesystem::path folder;
    std::optional<std::string> html;
};
PluginPageLoad pluginPageLoad(const std::filesystem::path &indexFile);

// Look of every child window: a floating utility window with title bar,
// close and minimise buttons, resizable, closed for good when closed.
inline constexpr Rgba kPluginWindowBackground{0.05, 0.055, 0.08, 1.0};

struct PluginWindowSetup {
    std::string slug;
    std::string title;
    WindowFrame contentFrame;  // screen coordinates
    PluginPageLoad page;
};

// One child window, as the platform side keeps it. Dropping the handle does
// not close the window; close() does.
class PluginWindow {
public:
    virtual ~PluginWindow();
    // False when closed or minimised.
    virtual bool isVisible() const = 0;
    // Makes it the key window and brings it to the front.
    virtual void bringToFront() = 0;
    virtual void close() = 0;
};

class PluginWindowHost {
public:
    virtual ~PluginWindowHost();
    // The main screen's visible frame (without panels and docks), if there
    // is a main screen.
    virtual std::optional<WindowFrame> mainScreenVisibleFrame() = 0;
    // Creates the window with a web view that fills it (the page script and
    // the seven channels installed, answers going to it) and loads the page.
    // Null when the window could not be made.
    virtual std::shared_ptr<PluginWindow> createPluginWindow(const PluginWindowSetup &setup) = 0;
};

// The editor's table of child windows, at most one per slug.
class ChildPluginWindows {
public:
    // `resources` is the bundle's resources folder (empty when the code runs
    // outside a bundle); `previewRoot` as developmentPreviewRoot().
    ChildPluginWindows(std::shared_ptr<PluginWindowHost> host, std::filesystem::path resources,
                       std::filesystem::path previewRoot);

    // Handles an "openPlugin" body: brings the slug's visible window to the
    // front, or opens the slug's page in a new window that replaces any
    // earlier (minimised) one in the table. A missing or unsafe slug, or one
    // without a page, opens nothing.
    void open(const PageValue &body);
    void open(std::optional<std::string_view> slug, std::optional<std::string_view> name);

    // The platform calls this when a child window is about to close: every
    // entry holding it is removed, so the slug opens afresh next time.
    void windowClosing(const PluginWindow &window);
    // Closes every window in the table and empties it (the editor is going).
    void closeAll();

    std::shared_ptr<PluginWindow> windowFor(std::string_view slug) const;

private:
    std::shared_ptr<PluginWindowHost> host_;
    std::filesystem::path resources_;
    std::filesystem::path previewRoot_;
    std::map<std::string, std::shared_ptr<PluginWindow>, std::less<>> windows_;
};
