/*
 * Runs argument lists through the option parser and checks both outcomes: a filled set of options,
 * or no options and an error text. Accepted values are compared in the form the parser leaves
 * them, with rack and settings as JSON text. The tests share no state, so their order doesn't
 * matter.
 */
#include "host/render_options.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

ParsedOptions parse(std::vector<std::string> arguments) { return parseRenderOptions(arguments); }

}  // namespace

TEST(RenderOptions, DefaultsAndDerivedOutputNames) {
    const ParsedOptions demo = parse({});
    // An ASSERT, because the lines below dereference the options.
    ASSERT_TRUE(demo.options);
    EXPECT_EQ(demo.options->output, "orvelin-demo.wav");
    EXPECT_EQ(demo.options->block, 512u);
    EXPECT_FALSE(demo.options->rack);
    EXPECT_FALSE(demo.options->settings);

    // Only the file name's last extension is dropped: "voice.take2.wav" keeps ".take2", the dot in
    // "dir.v2" belongs to a folder, and the leading dot of ".hidden" starts no extension.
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
    // Compared as text, so spacing counts; names come out trimmed, in capitals and in the order
    // given.
    EXPECT_EQ(*parsed.options->rack, R"([{"name":"TUNE"},{"name":"COMP"},{"name":"REVERB"}])");
    const auto settings = nlohmann::json::parse(*parsed.options->settings);
    EXPECT_EQ(settings["retuneMs"], 12.5);
    EXPECT_EQ(settings["bypass"], true);
    // Passes for 2 or 2.0, but not for the string "2".
    EXPECT_TRUE(settings["rootKey"].is_number());
    EXPECT_EQ(parsed.options->block, 64u);
    EXPECT_EQ(parsed.options->output, "out.wav");
    EXPECT_EQ(parsed.options->input, "in.wav");

    // An empty list is still a rack, unlike the unset one in the defaults.
    const ParsedOptions empty = parse({"--rack", ""});
    ASSERT_TRUE(empty.options);
    EXPECT_EQ(*empty.options->rack, "[]");
}

TEST(RenderOptions, RefusesBadInputNamingWhatIsValid) {
    struct Case {
        std::vector<std::string> arguments;
        // A fragment of the error, so the wording around it can change.
        const char *mention;
    };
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
    };
    for (const Case &c : cases) {
        const ParsedOptions parsed = parse(c.arguments);
        // Every case needs at least one argument, since the first labels a failure.
        EXPECT_FALSE(parsed.options) << c.arguments[0];
        EXPECT_NE(parsed.error.find(c.mention), std::string::npos) << parsed.error;
    }
}
