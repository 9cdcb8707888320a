// The bundle page's MIDI mode in a real WebKit: the choice a user clicks is
// the one the page marks and sends, and a host's value shows in it the way
// the key's does.
#include <string>

#include "tests/unit/editor/editor_fixture.h"

namespace {

class MainPageSettingsTest : public EditorTest {
protected:
    std::string text(const std::string &expression) { return evaluateText(webView, expression); }
    // The choices marked on, by their text.
    std::string marked() {
        return text("Array.prototype.filter.call(document.querySelectorAll('#midi-mode button'),"
                    "function(b){return b.classList.contains('on');}).map(function(b){return b.textContent;}).join()");
    }
    // The MIDI mode in the last settings message sent, or "none".
    std::string sentMode(const MessageRecorder &sent) {
        if (sent.messages().empty()) return "none";
        return text("String((" + sent.messages().back() + ").midiMode)");
    }
};

TEST_F(MainPageSettingsTest, TheMidiModeIsAChoiceOfThreeLabelledMidi) {
    EXPECT_EQ(text("document.getElementById(document.getElementById('midi-mode').getAttribute('aria-labelledby'))"
                   ".textContent"),
              "MIDI");
    EXPECT_EQ(text("Array.prototype.map.call(document.querySelectorAll('#midi-mode button'),"
                   "function(b){return b.textContent;}).join()"),
              "Off,Notes,Chord");
    EXPECT_EQ(marked(), "Notes") << "as the plug-in starts";
    EXPECT_TRUE(evaluateTrue(webView, "document.getElementById('midi-mode').closest('.card').querySelector('h3')"
                                      ".textContent==='TUNE'"));
}

TEST_F(MainPageSettingsTest, TheMidiModeShowsTheHostsValueAndSendsTheOneChosen) {
    struct Step {
        const char *what;
        const char *script;
        const char *marked;
        const char *sent;
    };
    const Step steps[] = {
        {"a click on Chord", "document.querySelector('#midi-mode [data-midi=chord]').click()", "Chord", "2"},
        {"a click on Off", "document.querySelector('#midi-mode [data-midi=off]').click()", "Off", "0"},
        {"the host's Notes", "__orvelinShowSettings({midiMode:1})", "Notes", "1"},
        {"the host's Chord with other settings", "__orvelinShowSettings({retuneMs:20,midiMode:2})", "Chord", "2"},
        // Values that name no choice leave the one shown, and send nothing new.
        {"past the last", "__orvelinShowSettings({midiMode:3})", "Chord", "2"},
        {"below the first", "__orvelinShowSettings({midiMode:-1})", "Chord", "2"},
        {"not whole", "__orvelinShowSettings({midiMode:0.5})", "Chord", "2"},
        {"a text", "__orvelinShowSettings({midiMode:'0'})", "Chord", "2"},
        {"absent", "__orvelinShowSettings({retuneMs:30})", "Chord", "2"},
    };
    MessageRecorder sent(contentManager(), "dspParam");
    for (const Step &s : steps) {
        ASSERT_TRUE(evaluate(webView, s.script)) << s.what;
        EXPECT_EQ(marked(), s.marked) << s.what;
        EXPECT_TRUE(waitUntil([&] { return sentMode(sent) == s.sent; }, 2.0)) << s.what << ": " << sentMode(sent);
    }
}

}  // namespace
