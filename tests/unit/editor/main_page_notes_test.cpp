// The bundle page keeps the notes its tuner reads: the last phrase shows
// under the tuner and drags into a track as a .mid built in the page.
#include <cstdio>
#include <string>

#include "tests/unit/editor/editor_fixture.h"

namespace {

std::string voiced(const char *name, int midi) {
    return "{peakDb:-6.0,rmsDb:-18.0,grDb:0,peakL:0.5,peakR:0.5,phaseCorr:1,noteName:'" + std::string(name) +
           "',cents:0,rawMidi:" + std::to_string(midi) + ",targetMidi:" + std::to_string(midi) + ",bands:[0,0,0,0,0,0,0,0]}";
}
const std::string kSilence =
    "{peakDb:-96.0,rmsDb:-96.0,grDb:0,peakL:0,peakR:0,phaseCorr:1,noteName:'',cents:0,rawMidi:0,targetMidi:60,"
    "bands:[0,0,0,0,0,0,0,0]}";

class MainPageNotesTest : public EditorTest {
protected:
    void feed(const std::string &object) {
        ASSERT_TRUE(evaluate(webView, "window.__onNativeDspMeter(" + object + ")"));
    }
    std::string shown() {
        return evaluateText(webView, "document.getElementById('phrase-notes').textContent");
    }
    // What the chip's dragstart offers, as the drag-out path asks it.
    std::string offered() {
        return evaluateText(webView,
                            "(function(){var got='';var e=new Event('dragstart',{cancelable:true});"
                            "Object.defineProperty(e,'dataTransfer',{value:{setData:function(t,v){if(t==='DownloadURL')got=v;}}});"
                            "document.getElementById('chip-phrase').dispatchEvent(e);return got;})()");
    }
    // The notes of the file the chip offers, read back in the page: the
    // header's tag, then each event's status, note and tick.
    std::string notesOfTheDraggedFile() {
        const std::string value = offered();
        if (value.rfind("audio/midi:Last Phrase.mid:blob:", 0) != 0) return "offered " + value;
        if (!evaluate(webView, "window.notesRead='';fetch('" + value.substr(value.find("blob:")) +
                                   "').then(function(r){return r.arrayBuffer();}).then(function(b){"
                                   "var d=new Uint8Array(b),i=22+7,t=0,out=[];"
                                   "while(i<d.length){var v=0;do{v=(v<<7)|(d[i]&0x7f);}while(d[i++]&0x80);t+=v;"
                                   "if(d[i]===0xff)break;out.push(d[i].toString(16)+' '+d[i+1]+' '+t);i+=3;}"
                                   "window.notesRead=String.fromCharCode.apply(null,d.subarray(0,4))+'|'+out.join(',');});0;")) {
            return "not read";
        }
        if (!waitUntil([&] { return evaluateText(webView, "window.notesRead") != ""; }, 3.0)) return "not read";
        return evaluateText(webView, "window.notesRead");
    }
};

TEST_F(MainPageNotesTest, TheLastPhraseShowsAndDragsAsAMidiFile) {
    EXPECT_EQ(offered(), "") << "nothing to drag before a note was heard";
    // A3, then C4 with a 0 ms slip to D4 (a glitch, joined back into C4),
    // then a pause: the phrase is A3 C4.
    feed(voiced("A3", 57));
    runFor(0.3);
    feed(voiced("C4", 60));
    runFor(0.15);
    feed(voiced("D4", 62));
    feed(voiced("C4", 60));
    runFor(0.15);
    feed(kSilence);
    ASSERT_TRUE(waitUntil([&] { return shown() == "A3 C4"; }, 2.0)) << shown();

    const std::string notes = notesOfTheDraggedFile();
    // A3 at tick 0 for about 300 ms (288 ticks), C4 after it for about 300.
    int aOff = 0, cOn = 0, cOff = 0;
    ASSERT_EQ(std::sscanf(notes.c_str(), "MThd|90 57 0,80 57 %d,90 60 %d,80 60 %d", &aOff, &cOn, &cOff), 3) << notes;
    EXPECT_NEAR(aOff, 288, 60) << notes;
    EXPECT_EQ(cOn, aOff) << notes;
    EXPECT_NEAR(cOff - cOn, 288, 80) << notes;
}

// The strip and the file hold the notes the plug-in sends on its MIDI
// output: the scale note the tuner reads moved by the transposition, whether
// the user set it on this page or a host's value is shown in it.
TEST_F(MainPageNotesTest, TheNotesAreTransposedAsTheMidiOutputSendsThem) {
    struct Case {
        const char *how;
        const char *transposeBy;  // script that sets the transposition
        const char *shown;
        const char *file;
    };
    const Case cases[] = {
        {"the page's slider, an octave up",
         "var t=document.getElementById('transpose');t.value=12;t.dispatchEvent(new Event('input',{bubbles:true}))",
         "E4 G4", "MThd|90 64 0,80 64 %d,90 67 %d,80 67 %d"},
        {"the host's value, a fourth down", "window.__orvelinShowSettings({transposeSt:-5})", "B2 D3",
         "MThd|90 47 0,80 47 %d,90 50 %d,80 50 %d"},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(evaluate(webView, c.transposeBy)) << c.how;
        feed(voiced("E3", 52));
        runFor(0.2);
        feed(voiced("G3", 55));
        runFor(0.2);
        feed(kSilence);
        ASSERT_TRUE(waitUntil([&] { return shown() == c.shown; }, 2.0)) << c.how << ": " << shown();
        const std::string notes = notesOfTheDraggedFile();
        int off = 0, on = 0, end = 0;
        EXPECT_EQ(std::sscanf(notes.c_str(), c.file, &off, &on, &end), 3) << c.how << ": " << notes;
        // A pause of a second starts the next case's phrase.
        runFor(1.1);
    }
}

}  // namespace
