// What passes between an editor's page and the host: the host's settings,
// rack and meter readings into the page, and the page's settings and rack
// back to the host through the UI. The page announces its own defaults as
// it starts; until it shows the host's values, what it says is not the
// user's and goes nowhere. Main thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "bridge/settings_destination.h"
#include "editor/process/editor_protocol.h"

struct Editor;

// Where one editor's settings and rack go: to the host, through the UI.
class HostSettings final : public SettingsDestination {
public:
    explicit HostSettings(int id) : id_(id) {}
    void settings(const PageValue &body) override;
    void rack(const PageValue &body) override;
    bool pageShowsHost = false;

private:
    int id_;
};

// The core interface the editor's view is made with: the page's messages
// go to its own settings destination, and its meters show the host's
// readings.
void connectPage(Editor &editor, const std::string &resourcesPath);

// From now on the host's values go into each page the view loads.
void watchPageLoads(Editor &editor);

// A "settings", "rack" or "meters" message from the host, kept for the page
// and shown in it once it shows the host's values.
void takeHostValues(Editor &editor, const EditorMessage &message);

// The editor's main web view, or null before it has one.
WebKitWebView *mainWebView(const Editor &editor);
