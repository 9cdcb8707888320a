// The editor's decisions that need no display: fading, which mouse events the
// monitor keeps, the Space key, and reading what a page posts.
#include <gtest/gtest.h>

#include <string>

#include "bridge/page_value_json.h"
#include "editor/fade_rules.h"
#include "editor/mouse_monitor.h"
#include "editor/page_value_from_script.h"
#include "editor/web_view.h"

namespace {

TEST(FadeRules, TheTargetFollowsThePointer) {
    EXPECT_EQ(fadeTarget(true), 1.0);
    EXPECT_EQ(fadeTarget(false), 0.24);
}

TEST(FadeRules, OnlyADifferenceAboveTheThresholdStartsAFade) {
    struct Case {
        double current;
        double target;
        bool fades;
    };
    const Case cases[] = {
        {0.27, 0.24, false}, {0.30, 0.24, true},  {0.29, 0.24, false}, {1.0, 0.24, true},
        {0.96, 1.0, false},  {0.94, 1.0, true},   {1.0, 1.0, false},   {0.239216, 0.24, false},
    };
    for (const Case &c : cases) EXPECT_EQ(fadeNeeded(c.current, c.target), c.fades) << c.current << " -> " << c.target;
}

// The frame is x, y, width, height, so it spans 100 to 300 across and 50 to 150 down. The far
// edges are excluded: (100, 50) is inside, while x = 300 or y = 150 is outside.
TEST(FadeRules, TheFrameHoldsItsLeftAndTopEdgesOnly) {
    const ScreenFrame frame{100, 50, 200, 100};
    struct Case {
        double x;
        double y;
        bool inside;
    };
    const Case cases[] = {
        {100, 50, true},  {299.9, 149.9, true}, {300, 100, false}, {200, 150, false},
        {99.9, 100, false}, {200, 49.9, false}, {150, 75, true},
    };
    for (const Case &c : cases) EXPECT_EQ(pointInFrame(c.x, c.y, frame), c.inside) << c.x << "," << c.y;
}

// Times past the duration stay at the target, as 5.0 shows. Halfway lies the mean of both ends,
// (1.0 + 0.24) / 2 = 0.62. At a quarter only the bounds 0.24 and 0.62 are checked, which leaves
// the shape of the curve free.
TEST(FadeRules, AFadeRunsFromItsStartToItsTargetInItsDuration) {
    EXPECT_EQ(fadeOpacityAt(1.0, 0.24, 0.0), 1.0);
    EXPECT_EQ(fadeOpacityAt(1.0, 0.24, kFadeSeconds), 0.24);
    EXPECT_EQ(fadeOpacityAt(1.0, 0.24, 5.0), 0.24);
    EXPECT_DOUBLE_EQ(fadeOpacityAt(1.0, 0.24, kFadeSeconds / 2), 0.62);
    EXPECT_GT(fadeOpacityAt(0.24, 1.0, kFadeSeconds / 4), 0.24);
    EXPECT_LT(fadeOpacityAt(0.24, 1.0, kFadeSeconds / 4), 0.62);
}

// The drag cases differ only in the state mask: button 1 has to be among the bits, so Shift held
// with it is still a drag, while button 3 or no button is not.
TEST(MouseMonitor, KeepsLeftPressesAndLeftDragsOnly) {
    struct Case {
        GdkEventType type;
        guint button;
        guint state;
        bool kept;
    };
    const Case cases[] = {
        {GDK_BUTTON_PRESS, 1, 0, true},
        {GDK_BUTTON_PRESS, 3, 0, false},
        {GDK_2BUTTON_PRESS, 1, 0, false},
        {GDK_BUTTON_RELEASE, 1, GDK_BUTTON1_MASK, false},
        {GDK_MOTION_NOTIFY, 0, GDK_BUTTON1_MASK, true},
        {GDK_MOTION_NOTIFY, 0, GDK_BUTTON1_MASK | GDK_SHIFT_MASK, true},
        {GDK_MOTION_NOTIFY, 0, GDK_BUTTON3_MASK, false},
        {GDK_MOTION_NOTIFY, 0, 0, false},
        {GDK_KEY_PRESS, 0, 0, false},
    };
    for (const Case &c : cases) {
        GdkEvent *event = gdk_event_new(c.type);
        // GdkEvent is a union, so state and button are written through the member that fits the
        // type. The key press keeps the zeroes gdk_event_new gives it.
        if (c.type == GDK_MOTION_NOTIFY) {
            event->motion.state = c.state;
        } else if (c.type != GDK_KEY_PRESS) {
            event->button.button = c.button;
            event->button.state = c.state;
        }
        EXPECT_EQ(isMonitoredMouseEvent(event), c.kept) << c.type << " button " << c.button;
        gdk_event_free(event);
    }
    EXPECT_FALSE(isMonitoredMouseEvent(nullptr));
}

TEST(SpaceKey, IsTheSpaceBarOnTheMainBlockOrTheKeypad) {
    EXPECT_TRUE(isSpaceKey(GDK_KEY_space));
    EXPECT_TRUE(isSpaceKey(GDK_KEY_KP_Space));
    EXPECT_FALSE(isSpaceKey(GDK_KEY_Return));
    EXPECT_FALSE(isSpaceKey(GDK_KEY_nobreakspace));
    EXPECT_FALSE(isSpaceKey(GDK_KEY_a));
}

// Each test gets a fresh script context, so globals left by one script cannot reach another test.
class ScriptValues : public ::testing::Test {
protected:
    void SetUp() override { context_ = jsc_context_new(); }
    void TearDown() override { g_object_unref(context_); }
    // An empty result means the conversion refused the value. The script value is released before
    // returning, so the PageValue has to stand on its own.
    std::optional<PageValue> posted(const std::string &script) {
        JSCValue *value = jsc_context_evaluate(context_, script.c_str(), static_cast<gssize>(script.size()));
        std::optional<PageValue> converted = pageValueFromScript(value);
        g_object_unref(value);
        return converted;
    }
    static PageValue json(const std::string &text) { return parsePageJson(text).value(); }

private:
    JSCContext *context_ = nullptr;
};

TEST_F(ScriptValues, KeepEveryKindAsThePageWroteIt) {
    // The parentheses make the braces an object literal; a statement that begins with a brace
    // would be read as a block.
    const std::optional<PageValue> value =
        posted("({retuneMs:12.5,bypass:true,scaleMinor:false,name:'Auto Tune',gone:null,"
               "rack:[{name:'TUNE',active:false},1,'x'],nested:{deep:{n:0}}})");
    ASSERT_TRUE(value);
    // In the page's own order of keys.
    const PageValue slot = PageValue::dictionary({{"name", PageValue::string("TUNE")}, {"active", PageValue::boolean(false)}});
    const PageValue nested = PageValue::dictionary({{"deep", PageValue::dictionary({{"n", PageValue::number(0)}})}});
    EXPECT_EQ(*value, PageValue::dictionary({
                          {"retuneMs", PageValue::number(12.5)},
                          {"bypass", PageValue::boolean(true)},
                          {"scaleMinor", PageValue::boolean(false)},
                          {"name", PageValue::string("Auto Tune")},
                          {"gone", PageValue()},
                          {"rack", PageValue::array({slot, PageValue::number(1), PageValue::string("x")})},
                          {"nested", nested},
                      }));
}

// Holes and undefined both become null. A key whose value is undefined stays with a null, unlike
// in JSON.stringify, which would drop it.
TEST_F(ScriptValues, ReadMissingPartsAsNull) {
    EXPECT_EQ(posted("[1,,3,undefined]"), json("[1,null,3,null]"));
    EXPECT_EQ(posted("undefined"), PageValue());
    EXPECT_EQ(posted("null"), PageValue());
    EXPECT_EQ(posted("({a:undefined})"), json(R"({"a":null})"));
}

TEST_F(ScriptValues, ReadTopLevelPrimitives) {
    EXPECT_EQ(posted("42"), PageValue::number(42));
    // The escape is resolved by the C++ compiler, so the script holds the character itself as
    // UTF-8 and the test covers text outside ASCII.
    EXPECT_EQ(posted("'text \u00e9'"), PageValue::string("text \u00e9"));
    EXPECT_EQ(posted("true"), PageValue::boolean(true));
    EXPECT_EQ(posted("[]"), PageValue::array());
    EXPECT_EQ(posted("({})"), PageValue::dictionary());
}

// A cycle through an object and one through an array are both tried, since each kind is walked by
// its own members.
TEST_F(ScriptValues, RefuseCyclesAndNestingDeeperThanTheLimit) {
    EXPECT_FALSE(posted("(function(){var o={};o.self=o;return o})()"));
    EXPECT_FALSE(posted("(function(){var a=[];a.push(a);return a})()"));
    // Wraps 0 in the given number of arrays: depth 2 gives [[0]]. The limit itself is still
    // accepted and one level more is refused.
    auto nested = [](int depth) {
        return "(function(){var v=0;for(var i=0;i<" + std::to_string(depth) + ";i++)v=[v];return v})()";
    };
    EXPECT_TRUE(posted(nested(kMaxPageValueNesting)));
    EXPECT_FALSE(posted(nested(kMaxPageValueNesting + 1)));
}

}  // namespace
