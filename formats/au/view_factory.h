// The editor's view factory as a host sees it. The view-factory property
// names a bundle and a class; the class is a C entry of that bundle's main
// library, looked up by the class name, which returns this table. Hosts use
// it through this header alone and link nothing of the component.
#pragma once

#include <stdint.h>

#include "formats/au/au_types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct AUViewFactory {
    // 0 for this layout.
    uint32_t (*interfaceVersion)(void);
    // A static, NUL-terminated text that the host does not free.
    const char *(*description)(void);
    // A new editor view for `unit`, or null when no editor can be made (no
    // display, the editor library missing). On GTK the view is a GtkWidget
    // with a floating reference, as a widget constructor returns it: the host
    // owns it once it adds it to a container or sinks the reference. Main
    // thread only. Neither the unit nor the preferred size is binding.
    void *(*uiViewForAudioUnit)(AudioUnit unit, float preferredWidth, float preferredHeight);
} AUViewFactory;

// The signature of the entry named by the view-factory property's class name.
typedef const AUViewFactory *(*AUViewFactoryEntry)(void);

#ifdef __cplusplus
}
#endif
