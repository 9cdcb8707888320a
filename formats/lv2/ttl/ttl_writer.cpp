/*
 * Builds the bundle's three Turtle texts by joining strings from the port, setting, group and
 * preset tables; nothing is written to disk here. Small formatters turn numbers, text and URIs
 * into Turtle terms, and the port builders use them to return one bracketed node each, without a
 * separator after it. pluginTtl collects those nodes by port index and joins them into one list.
 * The three texts refer to each other by URI and file name, so a preset's URI must be formed the
 * same way in manifestTtl and presetsTtl, and port symbols must agree wherever they appear.
 */
#include "formats/lv2/ttl/ttl_writer.h"

#include <array>
#include <charconv>
#include <string>
#include <vector>

#include "formats/lv2/plugin/lv2_ports.h"
#include "formats/lv2/plugin/lv2_presets.h"

namespace {

// Prefixes hold only within the file that declares them, so each of the three texts starts with
// this block. Declaring one that a text does not use is allowed.
const char kPrefixes[] =
    "@prefix atom:   <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap:   <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf:   <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2:    <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix midi:   <http://lv2plug.in/ns/ext/midi#> .\n"
    "@prefix opts:   <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix patch:  <http://lv2plug.in/ns/ext/patch#> .\n"
    "@prefix pg:     <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset:   <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf:    <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs:   <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz:    <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state:  <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix time:   <http://lv2plug.in/ns/ext/time#> .\n"
    "@prefix ui:     <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units:  <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid:   <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work:   <http://lv2plug.in/ns/ext/worker#> .\n\n";

// Turtle numbers: decimals always carry a point (a bare integer would be
// read as xsd:integer), whatever the C locale.
std::string decimal(double value) {
    char digits[40];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
    std::string text(digits, end.ptr);
    // 5 gives "5" and becomes "5.0", while 0.25 stays as it is. 100000 comes out as "1e+05", the
    // shorter form, which Turtle already reads as a double, so adding ".0" there would break it.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

// The cast drops any fraction, so this is for values that are whole already: 2.0 gives "2", but
// 2.9 would too.
std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

// A Turtle string literal: quotes and backslashes escaped.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // JSON depends on this: {"name"} goes out as {\"name\"}. Line breaks pass through
        // unchanged and this short form of literal cannot hold them, so the text must be a single
        // line.
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string uri(std::string_view text) { return "<" + std::string(text) + ">"; }

// Matches the exact spelling, case included. A unit not listed gives an empty string, and the
// callers then leave out the units:unit line.
std::string unitFor(std::string_view unit) {
    if (unit == "ms") return "units:ms";
    if (unit == "Hz") return "units:hz";
    if (unit == "dB") return "units:db";
    if (unit == "semitones") return "units:semitone12TET";
    if (unit == "cents") return "units:cent";
    return {};
}

// Used both where a port names its group and where pluginTtl defines the group, so a port's group
// must be the symbol of an entry in kPortGroups for the two URIs to meet.
std::string groupUri(std::string_view group) { return uri(std::string(kPluginUri) + "#" + std::string(group)); }

// Each property line, optional ones included, ends in " ;\n", so whichever comes last can be cut
// the same way at the end. A line added here must keep that ending.
std::string settingControlPort(uint32_t index, const SettingPort &port, const SettingRange &range) {
    const bool enable = range.key == kEnabledKey;
    // Switches and choices count as whole too, so their default and limits are written without a
    // point, as lv2:integer ports expect. The trailing underscore keeps the name from hiding
    // whole(), which the lambda below calls.
    const bool whole_ = range.kind != SettingKind::Number;
    const auto number = [&](double value) { return whole_ ? whole(value) : decimal(value); };
    std::string out = "    [\n        a lv2:InputPort , lv2:ControlPort ;\n";
    out += "        lv2:index " + std::to_string(index) + " ;\n";
    out += "        lv2:symbol " + literal(port.symbol) + " ;\n";
    out += "        lv2:name " + literal(port.name) + " ;\n";
    // The designation fixes the meaning, 1 for processing and 0 for bypassed, so the setting's own
    // default and limits are not used. The setting itself counts the other way round, which is why
    // presetsTtl flips its value.
    if (enable) {
        out += "        lv2:designation lv2:enabled ;\n";
        out += "        lv2:default 1 ;\n        lv2:minimum 0 ;\n        lv2:maximum 1 ;\n";
        return out + "        lv2:portProperty lv2:toggled , lv2:integer ;\n    ]";
    }
    out += "        lv2:default " + number(range.defaultValue) + " ;\n";
    out += "        lv2:minimum " + number(range.lower) + " ;\n";
    out += "        lv2:maximum " + number(range.upper) + " ;\n";
    if (!port.group.empty()) out += "        pg:group " + groupUri(port.group) + " ;\n";
    if (const std::string unit = unitFor(range.unit); !unit.empty()) out += "        units:unit " + unit + " ;\n";
    if (port.logarithmic) out += "        lv2:portProperty pprops:logarithmic ;\n";
    // Scale points come before the kind: a port that has them is an enumeration, and the branches
    // below are not reached, so lv2:integer is not written twice.
    if (!port.scalePoints.empty()) {
        out += "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
        for (size_t p = 0; p < port.scalePoints.size(); ++p) {
            const SettingChoice &point = port.scalePoints[p];
            // The predicate stands only before the first point, and the others follow as a comma
            // list. With three points the endings are " ,", " ," and " ;", the last handing over
            // to the closing step below.
            out += std::string(p == 0 ? "        lv2:scalePoint " : "            ") + "[ rdfs:label " +
                   literal(point.label) + " ; rdf:value " + std::to_string(point.value) + " ]" +
                   (p + 1 < port.scalePoints.size() ? " ,\n" : " ;\n");
        }
    } else if (range.kind == SettingKind::WholeNumber) {
        out += "        lv2:portProperty lv2:integer ;\n";
    } else if (range.kind == SettingKind::Switch) {
        out += "        lv2:portProperty lv2:toggled , lv2:integer ;\n";
    }
    out.erase(out.size() - 2);  // the last " ;\n" ends the port
    return out + "\n    ]";
}

// Outputs get no default, since the plug-in sets their value. A port may be both integer and
// toggled; the two lv2:portProperty lines then add up, as repeated predicates do in Turtle.
std::string meterPort(uint32_t index, const MeterPort &port) {
    std::string out = "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n";
    out += "        lv2:index " + std::to_string(index) + " ;\n";
    out += "        lv2:symbol " + literal(port.symbol) + " ;\n";
    out += "        lv2:name " + literal(port.name) + " ;\n";
    out += "        lv2:minimum " + (port.integer ? whole(port.lower) : decimal(port.lower)) + " ;\n";
    out += "        lv2:maximum " + (port.integer ? whole(port.upper) : decimal(port.upper)) + " ;\n";
    if (const std::string unit = unitFor(port.unit); !unit.empty()) out += "        units:unit " + unit + " ;\n";
    if (port.integer) out += "        lv2:portProperty lv2:integer ;\n";
    if (port.toggled) out += "        lv2:portProperty lv2:toggled ;\n";
    // Cuts the last ";" and line break, as in settingControlPort. The maximum line is written for
    // each meter, so there is always one to cut.
    out.erase(out.size() - 2);
    return out + "\n    ]";
}

// With no optional lines the node can be written in one go, its last property without a semicolon.
std::string audioPort(uint32_t index, bool input, std::string_view symbol, std::string_view name) {
    return std::string("    [\n        a ") + (input ? "lv2:InputPort" : "lv2:OutputPort") +
           " , lv2:AudioPort ;\n        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol " +
           literal(symbol) + " ;\n        lv2:name " + literal(name) + "\n    ]";
}

// Both directions carry patch messages, and the input also takes the host's transport position.
// connectionOptional lets a host leave the port unconnected, so the plug-in must cope with a null
// buffer. The minimum size asks for 4096 bytes, room for the rack text that travels here as a
// string.
std::string atomPort(uint32_t index, bool input, std::string_view symbol, std::string_view name) {
    return std::string("    [\n        a ") + (input ? "lv2:InputPort" : "lv2:OutputPort") +
           " , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n        atom:supports patch:Message" +
           (input ? " , time:Position" : "") + " ;\n"
           "        lv2:designation lv2:control ;\n        lv2:portProperty lv2:connectionOptional ;\n"
           "        rsz:minimumSize 4096 ;\n        lv2:index " +
           std::to_string(index) + " ;\n        lv2:symbol " + literal(symbol) + " ;\n        lv2:name " +
           literal(name) + "\n    ]";
}

// Latency is counted in frames. It is marked by both the designation and the reportsLatency
// property, because hosts differ in which they look for. The plug-in must not report more than the
// maximum given here.
std::string latencyPort(uint32_t index) {
    return "    [\n        a lv2:OutputPort , lv2:ControlPort ;\n        lv2:index " + std::to_string(index) +
           " ;\n        lv2:symbol \"latency\" ;\n        lv2:name \"Latency\" ;\n"
           "        lv2:designation lv2:latency ;\n        lv2:minimum 0 ;\n        lv2:maximum 8192 ;\n"
           "        units:unit units:frame ;\n        lv2:portProperty lv2:reportsLatency , lv2:integer\n    ]";
}

// Has no lv2:control designation, unlike atomPort, so hosts do not take it for the port that
// control messages go through.
std::string midiPort(uint32_t index, bool input, std::string_view symbol, std::string_view name) {
    return std::string("    [\n        a ") + (input ? "lv2:InputPort" : "lv2:OutputPort") +
           " , atom:AtomPort ;\n        atom:bufferType atom:Sequence ;\n"
           "        atom:supports midi:MidiEvent ;\n        lv2:portProperty lv2:connectionOptional ;\n"
           "        lv2:index " + std::to_string(index) + " ;\n        lv2:symbol " + literal(symbol) +
           " ;\n        lv2:name " + literal(name) + "\n    ]";
}

}  // namespace

// The editor: an X11 UI that asks for nothing a host would not know, with
// the ports whose changes it wants to hear of.
std::string uiTtl(std::string_view uiBinary) {
    const std::string ui = uri(std::string(kPluginUri) + "#ui");
    // The notification list opens with the notify port, which delivers whole atom objects such as
    // a patch:Set. As this entry is always there, each later one can begin with its own comma.
    std::string out = "\n" + uri(kPluginUri) + " ui:ui " + ui + " .\n\n" + ui +
                      "\n    a ui:X11UI ;\n    ui:binary " + uri(uiBinary) +
                      " ;\n    lv2:requiredFeature ui:parent , ui:idleInterface ;\n"
                      "    lv2:optionalFeature ui:resize , urid:map , opts:options ;\n"
                      "    opts:supportedOption ui:scaleFactor , ui:updateRate ;\n"
                      "    lv2:extensionData ui:idleInterface , ui:resize ;\n"
                      "    ui:portNotification [\n        ui:plugin " + uri(kPluginUri) +
                      " ;\n        lv2:symbol \"notify\" ;\n        ui:notifyType atom:Object\n    ]";
    // The float protocol hands the UI a port's value as a single float. Symbols come from the same
    // tables pluginTtl uses, so a renamed port stays linked.
    for (const SettingPort &port : kSettingPorts) {
        out += " , [\n        ui:plugin " + uri(kPluginUri) + " ;\n        lv2:symbol " + literal(port.symbol) +
               " ;\n        ui:protocol ui:floatProtocol\n    ]";
    }
    for (const MeterPort &port : kMeterPorts) {
        out += " , [\n        ui:plugin " + uri(kPluginUri) + " ;\n        lv2:symbol " + literal(port.symbol) +
               " ;\n        ui:protocol ui:floatProtocol\n    ]";
    }
    // This output is not part of kMeterPorts, so the loop above does not cover it.
    out += " , [\n        ui:plugin " + uri(kPluginUri) + " ;\n        lv2:symbol " +
           literal(kTargetFromMidiPort.symbol) + " ;\n        ui:protocol ui:floatProtocol\n    ]";
    return out + " .\n";
}

std::string manifestTtl(std::string_view binary, std::string_view uiBinary) {
    std::string out = kPrefixes;
    // Hosts scan the manifest first and follow rdfs:seeAlso for the rest, so the file names given
    // here and for the presets must be the ones the files are written under.
    out += uri(kPluginUri) + "\n    a lv2:Plugin ;\n    lv2:binary " + uri(binary) +
           " ;\n    rdfs:seeAlso <orvelin-varov.ttl> .\n";
    if (!uiBinary.empty()) out += uiTtl(uiBinary);
    // Presets are listed by label here so that a host can offer them without reading their values;
    // those are loaded from presets.ttl through the same URI.
    for (const LV2Preset &preset : kPresets) {
        out += "\n" + uri(std::string(kPluginUri) + "#preset-" + std::string(preset.name)) +
               "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(kPluginUri) + " ;\n    rdfs:label " +
               literal(preset.label) + " ;\n    rdfs:seeAlso <presets.ttl> .\n";
    }
    return out;
}

std::string pluginTtl() {
    std::string out = kPrefixes;
    // Declares the rack as a parameter of type string, the only value type rackOfPatchSet accepts.
    // The plug-in below lists it as both readable and writable, which lets hosts get and set it.
    out += uri(kRackPropertyUri) +
           "\n    a lv2:Parameter ;\n    rdfs:label \"Rack\" ;\n"
           "    rdfs:comment \"The modules in processing order, as a JSON array of {name, amount, active}.\" ;\n"
           "    rdfs:range atom:String .\n";
    for (const PortGroup &group : kPortGroups) {
        out += "\n" + groupUri(group.symbol) + "\n    a pg:Group ;\n    lv2:symbol " + literal(group.symbol) +
               " ;\n    rdfs:label " + literal(group.name) + " .\n";
    }
    // This statement stays open: it ends in lv2:port, and the joined ports at the end of the
    // function supply the objects and the closing full stop.
    out += "\n" + uri(kPluginUri) +
           "\n    a lv2:Plugin , lv2:PitchPlugin , doap:Project ;\n"
           "    doap:name \"Orvelin Varov\" ;\n"
           "    doap:maintainer [ foaf:name \"Orvelin\" ] ;\n"
           "    rdfs:comment \"A vocal rack: pitch correction, compressor, saturator, reverb and echo, "
           "half-time, polish and playback simulation.\" ;\n"
           "    lv2:minorVersion 2 ;\n    lv2:microVersion 0 ;\n"
           "    lv2:requiredFeature urid:map ;\n"
           "    lv2:optionalFeature lv2:hardRTCapable , work:schedule ;\n"
           "    lv2:extensionData state:interface , work:interface ;\n"
           "    patch:writable " +
           uri(kRackPropertyUri) + " ;\n    patch:readable " + uri(kRackPropertyUri) + " ;\n    lv2:port\n";
    // Each port at its index, and written in index order: the order hosts
    // meet the ports in when they count them.
    std::array<std::string, kPortCount> ports;
    // Each index below kPortCount must be filled by exactly one of the assignments or loops here.
    // A gap would leave an empty string between two commas, and the file would no longer parse.
    ports[kInLeft] = audioPort(kInLeft, true, "in_l", "In left");
    ports[kInRight] = audioPort(kInRight, true, "in_r", "In right");
    ports[kOutLeft] = audioPort(kOutLeft, false, "out_l", "Out left");
    ports[kOutRight] = audioPort(kOutRight, false, "out_r", "Out right");
    ports[kControlIn] = atomPort(kControlIn, true, "control", "Control");
    ports[kNotifyOut] = atomPort(kNotifyOut, false, "notify", "Notify");
    ports[kMidiOut] = midiPort(kMidiOut, false, "midi_out", "Notes");
    ports[kMidiIn] = midiPort(kMidiIn, true, "midi_in", "Notes to aim at");
    // kSettingPorts and kSettingRanges run in parallel: entry s of both describes the same
    // setting, so they must keep the same order and length.
    for (size_t s = 0; s < kSettingPorts.size(); ++s) {
        const uint32_t index = settingPort(s);
        ports[index] = settingControlPort(index, kSettingPorts[s], kSettingRanges[s]);
    }
    ports[kTargetFromMidiOut] = meterPort(kTargetFromMidiOut, kTargetFromMidiPort);
    ports[kLatencyPort] = latencyPort(kLatencyPort);
    // Meters sit next to each other from kFirstMeter on, so the third one, m = 2, has index
    // kFirstMeter + 2.
    for (size_t m = 0; m < kMeterPorts.size(); ++m) {
        const uint32_t index = kFirstMeter + static_cast<uint32_t>(m);
        ports[index] = meterPort(index, kMeterPorts[m]);
    }
    for (size_t index = 0; index < ports.size(); ++index) {
        out += ports[index] + (index + 1 < ports.size() ? " ,\n" : " .\n");
    }
    return out;
}

std::string presetsTtl() {
    std::string out = kPrefixes;
    for (const LV2Preset &preset : kPresets) {
        out += uri(std::string(kPluginUri) + "#preset-" + std::string(preset.name)) +
               "\n    a pset:Preset ;\n    lv2:appliesTo " + uri(kPluginUri) + " ;\n    rdfs:label " +
               literal(preset.label) + " ;\n    lv2:port\n";
        // A preset is a sound: every setting of the first release. Those
        // added later (how MIDI steers the tuner) stay as the user set them
        // unless the preset names them.
        std::vector<std::string> values;
        for (size_t s = 0; s < kSettingRanges.size(); ++s) {
            const SettingRange &range = kSettingRanges[s];
            double value = range.defaultValue;
            bool named = false;
            // Starts from the setting's default and lets the preset override it. The search does
            // not stop at a match, so if a preset names a key twice the last value counts.
            for (const auto &[key, set] : preset.settings) {
                if (key != range.key) continue;
                value = set;
                named = true;
            }
            if (isLaterSetting(s) && !named) continue;
            // The port means enabled where the setting means the opposite: 0 becomes 1.0 and
            // anything else 0.0. It comes after the lookup, so a default and a value named by the
            // preset are both turned round.
            if (range.key == kEnabledKey) value = value == 0.0 ? 1.0 : 0.0;
            // Values are written as decimals for whole-number ports too, so 3 goes out as 3.0.
            values.push_back("        [ lv2:symbol " + literal(kSettingPorts[s].symbol) + " ; pset:value " +
                             decimal(value) + " ]");
        }
        // The last value ends in a semicolon, not a full stop, because the preset's state follows
        // in the same statement.
        for (size_t v = 0; v < values.size(); ++v) out += values[v] + (v + 1 < values.size() ? " ,\n" : " ;\n");
        // The rack is text, which no control port can carry, so it travels as state under the rack
        // property. literal escapes the quotes of its JSON.
        out += "    state:state [\n        " + uri(kRackPropertyUri) + " " + literal(preset.rack) + "\n    ] .\n\n";
    }
    return out;
}
