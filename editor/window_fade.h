// Window fading on GTK: each visible window is brought towards the opacity
// its pointer position asks for, with a short animation. Opacity shows only
// under a compositing window manager; without one GTK keeps the value.
#pragma once

#include <gtk/gtk.h>

// The pointer's position on the screen, or false when there is no pointer.
bool pointerScreenPosition(double &x, double &y);

// One window, one hover tick: a window that is not visible is left alone;
// otherwise, when its opacity is more than the threshold away from the
// target for the pointer, an animation towards the target starts.
void fadeWindowTowardsPointer(GtkWindow *window, double pointerX, double pointerY);

// The opacity the window is at, or is being animated to.
double windowOpacityTarget(GtkWindow *window);
