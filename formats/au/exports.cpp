// The component library's exported entries. Everything else is hidden; this
// table keeps the linker from dropping the objects that define them.
#include "bridge/headless_entry.h"
#include "formats/au/core_interface.h"
#include "formats/au/factory.h"
#include "formats/au/meter_export.h"
#include "formats/au/note_export.h"

namespace {

[[gnu::used]] const void *const kExportedEntries[] = {
    reinterpret_cast<const void *>(&OrvelinVarovAUFactory),
    reinterpret_cast<const void *>(&OrvelinVarovReadMeters),
    reinterpret_cast<const void *>(&OrvelinVarovReadNoteEvents),
    reinterpret_cast<const void *>(&OrvelinVarovPostPageMessage),
    reinterpret_cast<const void *>(&OrvelinVarovAUCocoaView),
};

}  // namespace
