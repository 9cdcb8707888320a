// Where the page's "dspParam" and "dspRack" messages go. The Audio Unit
// keeps one process-wide settings block and rack, which every editor of the
// process drives; the LV2 editor hands them to its host, which owns each
// instance's values and records every change. Main thread only.
#pragma once

#include "bridge/page_value.h"
#include "engine/dsp_block.h"

class SettingsDestination {
public:
    virtual ~SettingsDestination();
    // A dictionary body of a settings message.
    virtual void settings(const PageValue &body) = 0;
    // An array body of a rack message.
    virtual void rack(const PageValue &body) = 0;
};

// Messages applied to a settings block and rack in this process.
class LiveBlockSettings final : public SettingsDestination {
public:
    explicit LiveBlockSettings(LiveBlock live) : live_(live) {}
    void settings(const PageValue &body) override;
    void rack(const PageValue &body) override;

private:
    LiveBlock live_;
};

// The process-wide block and rack (gDsp, gRackSlots, gRackCount).
SettingsDestination &processWideSettings();
