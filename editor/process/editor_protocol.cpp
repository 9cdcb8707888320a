/*
 * Turns messages between the editor process and the plug-in's UI into lines of JSON and back.
 * Outgoing messages become one line each through editorLine; incoming bytes go into
 * LineSplitter::feed, come out of next() as whole lines and are read by parseEditorLine. Input is
 * treated leniently throughout: a malformed line gives nothing, an overlong one is dropped, and a
 * missing or unusable meter value falls back to its silent reading.
 */
#include "editor/process/editor_protocol.h"

#include <algorithm>
#include <cmath>

#include "engine/meter_scale.h"

namespace {

// A missing key, a value of another type and a number that is not finite all give `otherwise`.
float numberOr(const nlohmann::json &json, const char *key, float otherwise) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number()) return otherwise;
    const double value = found->get<double>();
    return std::isfinite(value) ? static_cast<float>(value) : otherwise;
}

// Fractions are cut toward zero, so 60.9 gives 60. The bound keeps the conversion within int32_t,
// where an out-of-range double would be undefined; 1e6 itself already gives `otherwise`.
int32_t wholeOr(const nlohmann::json &json, const char *key, int32_t otherwise) {
    const auto found = json.find(key);
    if (found == json.end() || !found->is_number()) return otherwise;
    const double value = found->get<double>();
    return std::isfinite(value) && std::abs(value) < 1e6 ? static_cast<int32_t>(value) : otherwise;
}

}  // namespace

// With id 3 and kind "show" the line is {"id":3,"show":...} and a newline. Line breaks inside
// strings are escaped by the dump, so the only raw newline is the one that ends the message. The
// kind must not be "id", or the payload would overwrite the number.
std::string editorLine(int id, std::string_view kind, const nlohmann::json &payload) {
    nlohmann::json message = nlohmann::json::object();
    message["id"] = id;
    message[std::string(kind)] = payload;
    // Text that is no valid UTF-8 is replaced rather than refused: a page
    // cannot make the link throw.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<EditorMessage> parseEditorLine(std::string_view line) noexcept {
    // Parsing without exceptions gives a discarded value on bad input, which is no object and is
    // turned away by the next check. Exactly two members are required: the id and the one whose
    // key names the kind.
    nlohmann::json message = nlohmann::json::parse(line, nullptr, false);
    if (!message.is_object() || message.size() != 2) return std::nullopt;
    const auto id = message.find("id");
    if (id == message.end() || !id->is_number_integer()) return std::nullopt;
    EditorMessage result;
    result.id = id->get<int>();
    for (auto &[key, value] : message.items()) {
        if (key == "id") continue;
        result.kind = key;
        result.payload = std::move(value);
    }
    return result;
}

// Appends bytes in pieces, each ending at a newline or at the end of the input, so a message may
// arrive split anywhere. The buffer from scanned_ on is what next() has not returned yet.
void LineSplitter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        // Inside a dropped line everything up to and including its newline is thrown away; the
        // state lasts across calls until that newline comes.
        if (skipping_) {
            if (newline == std::string_view::npos) return;
            bytes.remove_prefix(newline + 1);
            skipping_ = false;
            continue;
        }
        const std::string_view part = newline == std::string_view::npos ? bytes : bytes.substr(0, newline + 1);
        buffer_.append(part);
        bytes.remove_prefix(part.size());
        if (newline != std::string_view::npos) continue;
        // An unfinished line past the limit is dropped, with the rest of it.
        const std::size_t lastEnd = buffer_.rfind('\n');
        // Start of the unfinished line. With "{a}\nxyz" in the buffer the last newline is at 3, so
        // the line starts at 4 and is 3 bytes long. Cutting back to this point keeps the complete
        // lines before it for next().
        const std::size_t start = lastEnd == std::string::npos ? scanned_ : std::max(lastEnd + 1, scanned_);
        if (buffer_.size() - start > kLongestEditorLine) {
            buffer_.resize(start);
            skipping_ = true;
        }
    }
}

// Call until it returns nothing. Lines already returned are only stepped over and erased together
// at the end: "a\nb\nc" gives "a" with scanned_ at 2, "b" with scanned_ at 4, then nothing, and
// "c" stays for the next feed.
std::optional<std::string> LineSplitter::next() {
    const std::size_t end = buffer_.find('\n', scanned_);
    if (end == std::string::npos) {
        if (scanned_ > 0) {
            buffer_.erase(0, scanned_);
            scanned_ = 0;
        }
        return std::nullopt;
    }
    std::string line = buffer_.substr(scanned_, end - scanned_);
    scanned_ = end + 1;
    if (scanned_ == buffer_.size()) {
        buffer_.clear();
        scanned_ = 0;
    }
    // feed checks only unfinished lines, so one whose newline came along with the excess is caught
    // here; the line after it is returned instead.
    if (line.size() > kLongestEditorLine) return next();
    return line;
}

// The keys must match those in metersFromJson. A float that is not finite is written as null,
// which the reader replaces with the silent value.
nlohmann::json metersJson(const OrvelinVarovMeters &m) {
    nlohmann::json bands = nlohmann::json::array();
    for (const float band : m.bands) bands.push_back(band);
    return {{"peakDb", m.peakDb},       {"rmsDb", m.rmsDb},         {"grDb", m.grDb},
            {"peakL", m.peakL},         {"peakR", m.peakR},         {"phaseCorr", m.phaseCorr},
            {"noteMidi", m.noteMidi},   {"rawMidi", m.rawMidi},     {"targetMidi", m.targetMidi},
            {"cents", m.cents},         {"bands", bands}};
}

// Only a JSON true counts; 1 or "true" give false, as does a missing key.
bool targetFromMidiOf(const nlohmann::json &json) noexcept {
    if (!json.is_object()) return false;
    const auto found = json.find("targetFromMidi");
    return found != json.end() && found->is_boolean() && found->get<bool>();
}

// Also the fallback for each field in metersFromJson. The notes are -1 because 0 is itself a MIDI
// note; fields not set here stay zero.
OrvelinVarovMeters silentMeters() noexcept {
    OrvelinVarovMeters m{};
    m.peakDb = kSilenceDb;
    m.rmsDb = kSilenceDb;
    m.phaseCorr = 1.0f;
    m.noteMidi = -1;
    m.targetMidi = -1;
    return m;
}

// Starts from silence and overwrites what the message holds, so a partial message still gives a
// complete reading.
OrvelinVarovMeters metersFromJson(const nlohmann::json &json) noexcept {
    OrvelinVarovMeters m = silentMeters();
    if (!json.is_object()) return m;
    m.peakDb = numberOr(json, "peakDb", m.peakDb);
    m.rmsDb = numberOr(json, "rmsDb", m.rmsDb);
    m.grDb = numberOr(json, "grDb", m.grDb);
    m.peakL = numberOr(json, "peakL", m.peakL);
    m.peakR = numberOr(json, "peakR", m.peakR);
    m.phaseCorr = numberOr(json, "phaseCorr", m.phaseCorr);
    m.noteMidi = wholeOr(json, "noteMidi", m.noteMidi);
    m.rawMidi = numberOr(json, "rawMidi", m.rawMidi);
    m.targetMidi = wholeOr(json, "targetMidi", m.targetMidi);
    m.cents = numberOr(json, "cents", m.cents);
    const auto bands = json.find("bands");
    if (bands != json.end() && bands->is_array()) {
        // Stops at the shorter of the two lengths: surplus bands are ignored, and missing or
        // unusable ones stay at zero.
        for (std::size_t b = 0; b < kBandCount && b < bands->size(); ++b) {
            const nlohmann::json &band = (*bands)[b];
            if (band.is_number() && std::isfinite(band.get<double>())) m.bands[b] = band.get<float>();
        }
    }
    return m;
}
