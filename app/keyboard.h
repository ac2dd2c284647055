#pragma once
// The main window without the mouse: Enter in a box presses the button beside it (播放, 登录),
// Ctrl+1 to Ctrl+5 choose the five pages as the picture buttons do, Ctrl+F goes to the keyword
// box, and Tab follows each page's reading order. The result list's own keys live with the list.

namespace app {

class MainWindow;

// Call once, when the window's controls exist.
void connect_keyboard(MainWindow* window);

}  // namespace app
