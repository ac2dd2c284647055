#pragma once
// Keeps the desktop's screen saver away while a film shows full screen, through the
// freedesktop ScreenSaver service on the session bus. Without a session bus (a console, a
// bare X server) it does nothing. Nothing waits on the bus: the calls go out and their answers
// come back on the event loop.

namespace player {

// Asks the desktop to keep the screen on while `awake` holds, and lets it go again after.
// Calls nest: each true is matched by one false.
void keep_screen_awake(bool awake);

}  // namespace player
