#pragma once
// How the browser views draw their frames, chosen once at start.
//
// The browser component hands its views finished frames. On a machine with a graphics device
// they are drawn through OpenGL, as the component prefers. With none (no /dev/dri, no
// /dev/nvidia0: a virtual machine, a remote desktop, a test display) OpenGL would only be a
// software renderer: the views then draw in software and the program makes no OpenGL context
// at all, which spares the start about 40 ms on such a machine. A QT_QUICK_BACKEND the user
// set decides instead: "software" or not.

namespace player {

// Call before the application object is made.
void choose_rendering();

// Call right after the application object is made: programs started from here (a download
// manager, a browser, the updated program) get the environment the user gave this one.
void rendering_chosen();

// True when the browser views draw in software.
bool draws_in_software();

}  // namespace player
