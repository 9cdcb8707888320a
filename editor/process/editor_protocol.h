// The messages between the LV2 plug-in's UI, inside the host's process, and
// the editor process that shows the page: one JSON object per line, over a
// socket pair, each naming the editor it is about and what it carries:
//
//   {"id":N,"<kind>":payload}
//
// UI to editor:
//   open      {"window":X11 window id,"width":W,"height":H}: show editor N,
//             embedded in that window
//   size      {"width":W,"height":H}: the window's new size
//   settings  {"<key>":value,...}: the host's values, keyed and scaled as the
//             page's settings message
//   rack      [{"name":"TUNE","amount":0.6,"active":true},...]: the rack as
//             the plug-in holds it
//   meters    {"peakDb":...,"bands":[...]}: the newest readings (a newer one
//             replaces one the socket has not taken yet)
//   close     null: editor N goes
// Editor to UI:
//   settings  the page's settings message, whole, for the host's ports
//   rack      the page's rack message, for the plug-in's rack property
// About the process itself, with id kEditorProcessId:
//   ping      N (UI to editor): is the process still taking messages?
//   pong      N (editor to UI): the answer to ping N, given from the editor's
//             main loop once it has read everything sent before the ping
//
// An editor process serves every editor of one host process; it ends when
// its socket closes. Lines longer than kLongestEditorLine are dropped.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "editor/editor_facts.h"
#include "formats/au/orvelin_entries.h"

// Editors are numbered from 1: messages numbered 0 are about the process.
inline constexpr int kEditorProcessId = 0;

struct EditorMessage {
    int id = 0;
    std::string kind;
    nlohmann::json payload;
};

// The line for one message, newline included.
std::string editorLine(int id, std::string_view kind, const nlohmann::json &payload);

// The message of one line (without its newline), or nothing when the line is
// not an object with a whole-number "id" and exactly one other member.
std::optional<EditorMessage> parseEditorLine(std::string_view line) noexcept;

// Bytes in, whole lines out, holding at most one unfinished line of
// kLongestEditorLine bytes: a longer one is skipped to its end.
class LineSplitter {
public:
    void feed(std::string_view bytes);
    // The next whole line without its newline, if one has arrived.
    std::optional<std::string> next();

private:
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool skipping_ = false;
};

// Meter readings as the "meters" payload, and back (absent or malformed
// fields read as silence).
nlohmann::json metersJson(const OrvelinVarovMeters &meters);
OrvelinVarovMeters metersFromJson(const nlohmann::json &json) noexcept;
// Whether a "meters" payload says a MIDI note chose the note aimed at.
bool targetFromMidiOf(const nlohmann::json &json) noexcept;

// A reading of silence: what the page shows before any arrives.
OrvelinVarovMeters silentMeters() noexcept;
