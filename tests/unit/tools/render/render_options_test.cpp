/*
 * Checks how command-line words become render options, by calling the parser directly and
 * rendering no sound. An accepted line yields options, perhaps with warnings about values that
 * were adjusted or have no effect; a refused one yields no options and an error text. Rack and
 * settings come out as JSON text, which the tests compare as a string or parse again. Most checks
 * are tables of cases run through one loop, with messages often matched by a fragment. Tests that
 * need a file write it to the temporary folder under a name holding the process id, and remove it
 * afterwards.
 */
#include "tools/render/render_options.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

ParsedOptions parse(std::vector<std::string> arguments) { return parseRenderOptions(arguments); }

}  // namespace

TEST(RenderOptions, DefaultsAndDerivedOutputNames) {
    const ParsedOptions demo = parse({});
    ASSERT_TRUE(demo.options);
    EXPECT_EQ(demo.options->output, "orvelin-demo.wav");
    EXPECT_EQ(demo.options->block, 512u);
    // Unset is not the same as empty: without --rack or --set there is no message to send, and the
    // plug-in's own rack and settings stand.
    EXPECT_FALSE(demo.options->rack);
    EXPECT_FALSE(demo.options->settings);

    // Only the last dot of the last path component starts an extension. So voice.take2.wav loses
    // just .wav, the dot in dir.v2 is left alone, and the leading dot of .hidden is part of the
    // name.
    const std::pair<const char *, const char *> names[] = {
        {"voice.flac", "voice-orvelin.wav"},
        {"takes/voice.take2.wav", "takes/voice.take2-orvelin.wav"},
        {"dir.v2/voice", "dir.v2/voice-orvelin.wav"},
        {".hidden", ".hidden-orvelin.wav"},
    };
    for (const auto &[input, output] : names) EXPECT_EQ(defaultOutputPath(input), output) << input;
}

TEST(RenderOptions, RackAndSettingsBecomePageMessages) {
    const ParsedOptions parsed =
        parse({"in.wav", "--rack", "tune, Comp,REVERB", "--set", "retuneMs=12.5", "--set",
               "bypass=true", "--set", "rootKey=2", "--block", "64", "-o", "out.wav"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    // Names are trimmed and put in upper case, and their order is kept. This compares the text
    // itself, so spacing inside the JSON counts; the settings are parsed first, so there only
    // values and types count.
    EXPECT_EQ(*parsed.options->rack, R"([{"name":"TUNE"},{"name":"COMP"},{"name":"REVERB"}])");
    const auto settings = nlohmann::json::parse(*parsed.options->settings);
    EXPECT_EQ(settings["retuneMs"], 12.5);
    EXPECT_EQ(settings["bypass"], true);
    EXPECT_TRUE(settings["rootKey"].is_number());
    EXPECT_EQ(parsed.options->block, 64u);
    EXPECT_EQ(parsed.options->output, "out.wav");
    EXPECT_EQ(parsed.options->input, "in.wav");

    // An empty --rack is a choice of no modules and gives an empty list, where leaving the option
    // out gives no list at all.
    const ParsedOptions empty = parse({"--rack", ""});
    ASSERT_TRUE(empty.options);
    EXPECT_EQ(*empty.options->rack, "[]");
}

TEST(RenderOptions, MidiFileAndItsTracks) {
    const ParsedOptions plain = parse({"--midi", "n.mid"});
    ASSERT_TRUE(plain.options) << plain.error;
    EXPECT_EQ(plain.options->midiPath, "n.mid");
    EXPECT_FALSE(plain.options->midiBends);

    // --midi-bends comes before the --midi it depends on, so whether the two belong together can
    // be judged only after the last word is read.
    const ParsedOptions bends = parse({"--midi-bends", "--midi", "n.mid", "--midi-ppq", "960", "--midi-tempo", "90"});
    ASSERT_TRUE(bends.options) << bends.error;
    EXPECT_TRUE(bends.options->midiBends);
    EXPECT_EQ(bends.options->midiTicksPerQuarter, 960);
    EXPECT_EQ(bends.options->midiBeatsPerMinute, 90.0);
}

TEST(RenderOptions, RefusesBadInputNamingWhatIsValid) {
    struct Case {
        std::vector<std::string> arguments;
        const char *mention;
    };
    // Some rows sit just past a limit: nine modules where eight fit, and channels 0 and 17 around
    // 1 to 16. The nine are all TUNE, and the complaint is about their number, so repeating a
    // module is not itself an error. A fraction such as 12.5 is refused for --block, not rounded.
    const Case cases[] = {
        {{"--set", "retune=5"}, "valid keys are: rootKey"},
        {{"--set", "retuneMs=fast"}, "takes a number"},
        {{"--set", "bypass=1"}, "true or false"},
        {{"--set", "retuneMs"}, "KEY=VALUE"},
        {{"--rack", "TUNE,FLANGER"}, "valid names are: TUNE"},
        {{"--rack", "TUNE,TUNE,TUNE,TUNE,TUNE,TUNE,TUNE,TUNE,TUNE"}, "at most 8"},
        {{"--block", "0"}, "--block"},
        {{"--block", "12.5"}, "--block"},
        {{"--block"}, "needs a value"},
        {{"--plot", "x.jpg"}, ".png or .svg"},
        {{"--frobnicate"}, "unknown option"},
        {{"a.wav", "b.wav"}, "only one input"},
        {{"--settings", "/nonexistent/settings.json"}, "cannot read"},
        {{"--midi-bends"}, "give --midi FILE.mid too"},
        {{"--midi", "n.mid", "--midi-ppq", "12"}, "--midi-ppq"},
        {{"--midi", "n.mid", "--midi-tempo", "fast"}, "--midi-tempo"},
        {{"--target-channel", "3"}, "give --target-midi FILE.mid too"},
        {{"--target-midi", "/nonexistent/song.mid"}, "--target-midi /nonexistent/song.mid: no such file"},
        {{"--target-midi", ""}, "--target-midi was given an empty name"},
        {{"--target-midi", "song.mid", "--target-channel", "0"}, "--target-channel takes a MIDI channel from 1 to 16"},
        {{"--target-midi", "song.mid", "--target-channel", "17"}, "from 1 to 16"},
        {{"--target-midi", "song.mid", "--target-channel", "2.5"}, "from 1 to 16"},
        {{"--target-midi", "song.mid", "--target-channel"}, "needs a value"},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.options) << c.arguments[0];
        EXPECT_NE(parsed.error.find(c.mention), std::string::npos) << parsed.error;
    }
}

// The --target-midi file is read while the options are checked, so a bad
// one stops the program before anything is written.
TEST(RenderOptions, TargetMidiIsReadWithItsChannel) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const std::string folder = testing::TempDir() + "orvelin-target-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    const std::string song = folder + "/song.mid";
    const std::string text = folder + "/notes.txt";
    // One track: C4 on channel 1 for a quarter note at 120 BPM.
    std::ofstream(song, std::ios::binary) << std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xe0"
                                                         "MTrk\0\0\0\x0d\0\x90\x3c\x64\x83\x60\x80\x3c\0"
                                                         "\0\xff\x2f\0",
                                                         35);
    std::ofstream(text) << "C4 E4 G4\n";

    const ParsedOptions all = parse({"--target-midi", song});
    ASSERT_TRUE(all.options) << all.error;
    ASSERT_TRUE(all.options->targetMidi);
    EXPECT_EQ(all.options->targetMidi->path, song);
    EXPECT_FALSE(all.options->targetMidi->channel);
    ASSERT_EQ(all.options->targetMidi->input.notes.size(), 1u);
    // Note times are in seconds, not ticks: a quarter note at 120 BPM ends at 60 / 120 = 0.5.
    EXPECT_DOUBLE_EQ(all.options->targetMidi->input.notes[0].end, 0.5);
    EXPECT_TRUE(all.warnings.empty());
    EXPECT_FALSE(parse({}).options->targetMidi);

    struct Case {
        std::vector<std::string> arguments;
        std::optional<int> channel;
        const char *warning;
    };
    // Channels are counted from 1 on the command line and from 0 in the options, so 1 is stored as
    // 0 and 16 as 15; no value means all channels. A target file that cannot have any effect is
    // still accepted, with a warning.
    const Case cases[] = {
        {{"--target-channel", "1", "--target-midi", song}, 0, ""},
        {{"--target-midi", song, "--target-channel", "16"}, 15,
         "holds no notes on channel 16: key and scale decide every note"},
        {{"--target-midi", song, "--rack", "COMP,REVERB"}, std::nullopt,
         "--target-midi steers TUNE, which is not in the rack: its notes change nothing"},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        ASSERT_TRUE(parsed.options) << parsed.error;
        EXPECT_EQ(parsed.options->targetMidi->channel, c.channel) << c.arguments[1];
        if (*c.warning == '\0') {
            EXPECT_TRUE(parsed.warnings.empty()) << c.arguments[1];
        } else {
            ASSERT_EQ(parsed.warnings.size(), 1u) << c.arguments[1];
            EXPECT_NE(parsed.warnings[0].find(c.warning), std::string::npos) << parsed.warnings[0];
        }
    }

    const ParsedOptions notMidi = parse({"--target-midi", text});
    EXPECT_FALSE(notMidi.options);
    EXPECT_EQ(notMidi.error, "--target-midi " + text + ": not a Standard MIDI File (no MThd header)");
    std::filesystem::remove_all(folder);
}

TEST(RenderOptions, SettingsThePluginWouldChangeAreSentAsItWouldAndSaidSo) {
    struct Case {
        const char *assignment;
        const char *key;
        std::optional<double> sent;  // empty: left out of the message
        const char *warning;         // empty: none
    };
    // The range is checked before wholeness: -0.5 is reported as outside 0…4, while 4.5 lies
    // inside 0…11 and is reported as not whole. Infinity has a nearest limit and becomes 20, but
    // nan has none, so its key is dropped. A value on the limit itself, such as halfMix=1, passes
    // without a warning.
    const Case cases[] = {
        {"halfMix=75", "halfMix", 1.0, "halfMix 75 is outside 0…1: using 1 (a fraction: the page's 75 % is 0.75)"},
        {"rootKey=13", "rootKey", 11.0, "rootKey 13 is outside 0…11: using 11"},
        {"rootKey=4.5", "rootKey", 4.0, "rootKey 4.5 is not a whole number: using 4"},
        {"meterSimMode=-0.5", "meterSimMode", 0.0, "meterSimMode -0.5 is outside 0…4: using 0"},
        {"retuneMs=nan", "retuneMs", std::nullopt, "retuneMs nan is not a number: ignored"},
        {"retuneMs=500", "retuneMs", 100.0, "retuneMs 500 is outside 0…100 ms: using 100"},
        {"compRatio=-1", "compRatio", 1.0, "compRatio -1 is outside 1…20: using 1"},
        {"compRatio=inf", "compRatio", 20.0, "compRatio inf is outside 1…20: using 20"},
        {"compThreshDb=-18", "compThreshDb", -18.0, ""},
        {"halfMix=1", "halfMix", 1.0, ""},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse({"--set", c.assignment});
        ASSERT_TRUE(parsed.options) << parsed.error;
        // With its only key dropped, as for nan, there may be no settings message; an empty object
        // then lets the same checks run.
        const auto settings = nlohmann::json::parse(parsed.options->settings.value_or("{}"));
        if (c.sent) {
            // The fallback -999 equals none of the expected values, so a missing key fails here
            // instead of passing by chance.
            EXPECT_EQ(settings.value(c.key, -999.0), *c.sent) << c.assignment;
        } else {
            EXPECT_FALSE(settings.contains(c.key)) << c.assignment;
        }
        if (*c.warning == '\0') {
            EXPECT_TRUE(parsed.warnings.empty()) << c.assignment;
        } else {
            EXPECT_EQ(parsed.warnings, std::vector<std::string>{c.warning}) << c.assignment;
        }
    }
}

TEST(RenderOptions, SettingsFromAFileAreFittedTheSameWay) {
    const std::string path = testing::TempDir() + "orvelin-settings-" + std::to_string(getpid()) + ".json";
    std::ofstream(path) << R"({"hpfHz": 5, "delayMix": 0.5})";
    const ParsedOptions parsed = parse({"--settings", path});
    // Removed before the first ASSERT, so a failing check leaves no file behind. The settings are
    // already held as text by then.
    std::remove(path.c_str());
    ASSERT_TRUE(parsed.options) << parsed.error;
    EXPECT_EQ(nlohmann::json::parse(*parsed.options->settings)["hpfHz"], 20.0);
    EXPECT_EQ(parsed.warnings, std::vector<std::string>{"hpfHz 5 is outside 20…300 Hz: using 20"});
}

TEST(RenderOptions, HelpGivesEverySettingsRangeUnitAndDefault) {
    const std::string usage = renderUsage();
    const std::pair<const char *, const char *> lines[] = {
        {"rootKey", "0…11, whole"},      {"scaleMinor", "true or false"},
        {"scaleMinor", "default true"},
        {"retuneMs", "0…100 ms"},        {"transposeSt", "-12…12 semitones"},
        {"hpfHz", "default 85 Hz"},      {"compRatio", "1…20 (:1)"},
        {"halfMix", "0…1"},              {"halfMix", "default 0.75"},
        {"meterSimMode", "0…4, whole"},  {"bypass", "default false"},
    };
    for (const auto &[key, mention] : lines) {
        // The line break and two spaces in front and the space behind pin the key to the start of
        // its own line, so a longer key with the same beginning does not match.
        const size_t at = usage.find("\n  " + std::string(key) + " ");
        ASSERT_NE(at, std::string::npos) << key << "\n" << usage;
        // The match begins at the line break, hence the + 1. With breaks at 10 and 40 this takes
        // 29 characters from 11, up to but not including the second break.
        const std::string line = usage.substr(at + 1, usage.find('\n', at + 1) - at - 1);
        EXPECT_NE(line.find(mention), std::string::npos) << line;
    }
    // Covers the keys not in the table above, so a setting added without a help line fails here.
    for (const std::string &key : settingKeys()) EXPECT_NE(usage.find("\n  " + key + " "), std::string::npos) << key;
}

TEST(RenderOptions, OutputFormatFollowsTheExtension) {
    struct Case {
        const char *output;
        int format;
    };
    // A name without an extension, and a bare -, fall back to float WAV; the dot in take.v2/out
    // belongs to the folder. Case does not matter. FLAC stores no float samples, so it gets 24-bit
    // PCM.
    const Case cases[] = {
        {"out.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},    {"out", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"-", SF_FORMAT_WAV | SF_FORMAT_FLOAT},          {"take.v2/out", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"out.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}, {"OUT.FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
        {"out.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},   {"out.oga", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"out.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},  {"out.aif", SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
        {"out.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT},    {"out.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT},
        {"out.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const Case &c : cases) {
        // No in.wav is created here, so parsing must not depend on the input sound file being
        // there, unlike the --target-midi file.
        const ParsedOptions parsed = parse({"in.wav", "-o", c.output});
        ASSERT_TRUE(parsed.options) << c.output << ": " << parsed.error;
        EXPECT_EQ(parsed.options->outputFormat.code, c.format) << c.output;
    }
}

TEST(RenderOptions, RefusesOutputNamesItCannotWriteSayingWhy) {
    struct Case {
        std::vector<std::string> arguments;
        const char *mention;
    };
    const Case cases[] = {
        {{"in.wav", "-o", "out.mp4"}, "cannot write .mp4 files; the extensions that work are"},
        {{"in.wav", "-o", "out.sd2"}, "cannot write .sd2 files"},  // listed by libsndfile, but needs a file name
        {{"in.wav", "-o", ""}, "-o was given an empty name"},
        {{"in.wav", "--meters", ""}, "--meters was given an empty name"},
        {{"in.wav", "--plot", ""}, "--plot was given an empty name"},
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        EXPECT_FALSE(parsed.options) << c.arguments[2];
        EXPECT_NE(parsed.error.find(c.mention), std::string::npos) << parsed.error;
    }
    const std::string listed = parse({"-o", "x.mp4"}).error;
    // Extensions that share a format are listed together with a slash, so these fragments also pin
    // their order within each group.
    for (const char *works : {".wav", ".flac", ".oga/.ogg", ".aiff/.aif", ".m1a/.mp3"}) {
        EXPECT_NE(listed.find(works), std::string::npos) << listed;
    }
}

TEST(RenderOptions, KnowsWhetherTheRackHoldsTune) {
    // The answer has to come from the rack after names are put in upper case, as the lower-case
    // tune shows, and an empty rack counts as a rack without it.
    EXPECT_TRUE(parse({}).options->tuneInRack);  // the plug-in's default rack
    EXPECT_TRUE(parse({"--rack", "comp,tune"}).options->tuneInRack);
    EXPECT_FALSE(parse({"--rack", "REVERB"}).options->tuneInRack);
    EXPECT_FALSE(parse({"--rack", ""}).options->tuneInRack);
}
