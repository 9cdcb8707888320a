// The editors this process shows, by the number the UI gave each: opened,
// routed to and closed as the UI's messages say, or when the host destroys
// the window one lives in. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "editor/process/editor_protocol.h"
#include "editor/process/page_injection.h"
#include "editor/process/plug_embedder.h"
#include "formats/au/core_interface.h"

struct Editor {
    int id = 0;
    HostSettings destination;
    OrvelinCoreInterface core;
    OrvelinVarovMeters meters = silentMeters();
    bool targetFromMidi = false;  // with the meters: a MIDI note chose the note aimed at
    std::optional<uint32_t> clips;  // the plug-in's count of clipped runs, once told
    nlohmann::json settings;  // the host's, as the page's message has them
    nlohmann::json rack;      // null until the host has told it
    GtkWidget *plug = nullptr;
    GtkWidget *view = nullptr;
    HostWindow socket = 0;
    unsigned loads = 0;  // pages started in the view, so a late answer of an old one is ignored

    explicit Editor(int number) : id(number), destination(number) {}
};

// Where every editor's view finds the plug-in's pages.
void setPageResources(std::string path);

// An editor's message from the UI.
void handleEditorMessage(const EditorMessage &message);

// The editor numbered id, or null when it is not open.
Editor *editorNumbered(int id);

// A press inside an editor gives it the keyboard focus.
void focusEditorPressed(GdkEvent *event);

void closeAllEditors();
