/*
 * Translates between the three forms an editor's values take: float port values held in
 * HostValues, the page's JSON settings, and the meter reading the page draws. Settings travel both
 * ways through portValueOf, which maps a message value to its port value, while pageSettings
 * undoes that mapping. Meters travel one way, from the port array through pageMeters into a JSON
 * message. Not-a-number marks a port without a usable value: settings then show their default, and
 * readings fall back to a resting value.
 */
#include "formats/lv2/ui/port_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "bridge/numeric_text.h"
#include "editor/process/editor_protocol.h"
#include "engine/meter_scale.h"

namespace {

bool isEnableSwitch(std::size_t setting) { return kSettingRanges[setting].key == kEnabledKey; }

// The port value for a value of the settings message, as the plug-in reads
// it: clamped, whole numbers truncated, switches on for anything but zero,
// and bypass turned into the enable switch.
float portValueOf(std::size_t setting, double value) {
    const SettingRange &range = kSettingRanges[setting];
    value = clampUpperFirst(value, range.lower, range.upper);
    if (range.kind == SettingKind::WholeNumber) value = std::trunc(value);
    if (range.kind == SettingKind::Switch) value = value != 0.0 ? 1.0 : 0.0;
    // Must follow the reduction to 0 or 1: bypass true becomes 1.0 and then 0.0 on the port,
    // bypass false ends as 1.0.
    if (isEnableSwitch(setting)) value = 1.0 - value;
    return static_cast<float>(value);
}

// A flag or a number of the page; nothing else is a value.
bool numberOf(const nlohmann::json &json, double &number) {
    if (json.is_boolean()) {
        number = json.get<bool>() ? 1.0 : 0.0;
        return true;
    }
    if (!json.is_number()) return false;
    number = json.get<double>();
    // On false, `number` may already hold a non-finite value, so callers use it only after true.
    return std::isfinite(number);
}

// At or below the silence floor the result is exactly zero, not a tiny remainder; above it, -20 dB
// gives 0.1.
float decibelsToLinear(float db) { return db <= kSilenceDb ? 0.0f : std::pow(10.0f, db / 20.0f); }

}  // namespace

HostValues::HostValues() {
    // Defaults are in the message's units, so they take the same conversion as page values;
    // otherwise the enable switch would start inverted.
    for (std::size_t s = 0; s < settings.size(); ++s) settings[s] = portValueOf(s, kSettingRanges[s].defaultValue);
    // Silence, as the plug-in reports it before its first block.
    meters.fill(0.0f);
    // The zero fill would read as 0 dB, full scale, on these ports.
    for (const std::size_t level : {kPeakLeftDb, kPeakRightDb, kRmsLeftDb, kRmsRightDb}) meters[level] = kSilenceDb;
    meters[kCorrelation] = 1.0f;
    meters[kPitchNote] = -1.0f;
    meters[kClippedRuns] = std::numeric_limits<float>::quiet_NaN();
}

nlohmann::json pageSettings(const HostValues &values) {
    nlohmann::json page = nlohmann::json::object();
    for (std::size_t s = 0; s < values.settings.size(); ++s) {
        const SettingRange &range = kSettingRanges[s];
        float port = values.settings[s];
        // Only the page sees the default. The held value stays not-a-number, so portWritesForPage
        // still writes whatever the page sends back for this key.
        if (std::isnan(port)) port = portValueOf(s, range.defaultValue);
        const double value = clampUpperFirst(static_cast<double>(port), range.lower, range.upper);
        const std::string key(range.key);
        switch (range.kind) {
            case SettingKind::Switch:
                page[key] = isEnableSwitch(s) ? value == 0.0 : value != 0.0;
                break;
            case SettingKind::WholeNumber:
                page[key] = static_cast<int>(std::trunc(value));
                break;
            case SettingKind::Number:
                page[key] = value;
                break;
        }
    }
    return page;
}

std::vector<PortWrite> portWritesForPage(HostValues &values, const nlohmann::json &page) {
    std::vector<PortWrite> writes;
    if (!page.is_object()) return writes;
    for (std::size_t s = 0; s < values.settings.size(); ++s) {
        const SettingRange &range = kSettingRanges[s];
        const auto found = page.find(std::string(range.key));
        double number = 0.0;
        if (found == page.end() || !numberOf(*found, number)) continue;
        const float wanted = portValueOf(s, number);
        const float held = values.settings[s];
        // Compared in port units, after clamping and truncation. With a step of 0.1 and a host
        // value of 0.54, the page's 0.5 is 0.04 away and is dropped, while 0.6 is 0.06 away and is
        // written. The tiny factor keeps a difference of exactly half a step inside the limit
        // despite float rounding.
        if (!std::isnan(held) && std::abs(static_cast<double>(wanted) - held) <= range.step / 2 * (1 + 1e-6)) continue;
        // Stored at once, so the same message arriving again yields no second write.
        values.settings[s] = wanted;
        writes.push_back({settingPort(s), wanted});
    }
    return writes;
}

OrvelinVarovMeters pageMeters(const std::array<float, kMeterPorts.size()> &ports) {
    OrvelinVarovMeters m = silentMeters();
    auto port = [&](std::size_t index, float otherwise) {
        const float value = ports[index];
        return std::isfinite(value) ? value : otherwise;
    };
    const float peakLeftDb = port(kPeakLeftDb, kSilenceDb), peakRightDb = port(kPeakRightDb, kSilenceDb);
    const float rmsLeft = decibelsToLinear(port(kRmsLeftDb, kSilenceDb));
    const float rmsRight = decibelsToLinear(port(kRmsRightDb, kSilenceDb));
    m.peakDb = std::max(peakLeftDb, peakRightDb);
    const float meanSquare = (rmsLeft * rmsLeft + rmsRight * rmsRight) / 2.0f;
    // Averages power, not decibels: both channels at 0.1 give 0.01, or -20 dB; one channel alone
    // gives 0.005, about -23 dB. The threshold also keeps zero away from the logarithm.
    m.rmsDb = meanSquare > 1e-10f ? 10.0f * std::log10(meanSquare) : kSilenceDb;
    m.peakL = decibelsToLinear(peakLeftDb);
    m.peakR = decibelsToLinear(peakRightDb);
    m.grDb = port(kGainReductionDb, 0.0f);
    m.phaseCorr = port(kCorrelation, 1.0f);
    const float hz = port(kPitchHz, 0.0f);
    // The fallback is applied before the cast, because converting a non-finite float to int is
    // undefined.
    const int note = static_cast<int>(port(kPitchNote, -1.0f));
    // Without both a note and a frequency, the pitch fields keep what silentMeters gave them.
    if (note >= 0 && hz > 0.0f) {
        m.noteMidi = note;
        m.targetMidi = note;
        // A fractional MIDI note number: 440 Hz gives 69, 220 Hz gives 57.
        m.rawMidi = 12.0f * std::log2(hz / 440.0f) + 69.0f;
        // The port says how sharp the voice is; the page's needle takes the
        // correction, which has the other sign.
        m.cents = -port(kPitchCents, 0.0f);
    }
    for (std::size_t b = 0; b < kBandCount; ++b) m.bands[b] = port(kFirstBand + b, 0.0f);
    return m;
}

nlohmann::json metersMessage(const std::array<float, kMeterPorts.size()> &ports, bool targetFromMidi) {
    nlohmann::json message = metersJson(pageMeters(ports));
    if (targetFromMidi) message["targetFromMidi"] = true;
    const float clips = ports[kClippedRuns];
    // Not-a-number fails the first comparison, so an untold count adds no key. The other two tests
    // make the cast exact: 3.0 is sent as 3, 2.5 is left out.
    if (clips >= 0.0f && clips < static_cast<float>(kClipCountWrap) && clips == std::trunc(clips)) {
        message["clips"] = static_cast<uint32_t>(clips);
    }
    return message;
}

std::optional<uint32_t> clipCountOf(const nlohmann::json &message) {
    if (!message.is_object()) return std::nullopt;
    const auto clips = message.find("clips");
    // A parsed -1 or 5.0 is not an unsigned number in this JSON library, so both count as no
    // count.
    if (clips == message.end() || !clips->is_number_unsigned()) return std::nullopt;
    const uint64_t count = clips->get<uint64_t>();
    // Checked in 64 bits before narrowing, so a huge number cannot wrap into a plausible count.
    if (count >= kClipCountWrap) return std::nullopt;
    return static_cast<uint32_t>(count);
}
