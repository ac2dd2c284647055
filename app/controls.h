#pragma once
// How the rest of the program reaches the main window's controls by their design names.
//
// The functions below may be called from any thread: each carries its work onto the GUI
// thread with gui::run_on_gui and returns when it is done, so a worker sees the control
// exactly as the GUI thread leaves it. Texts are GBK on this side, as everywhere in the program.
// For anything they do not cover (the rows of 超级列表框1, the current item of 组合框1), do the
// same by hand:
//
//     gui::run_on_gui([&] {
//         auto* list = gui::find(app::main_window(), gui::controls::result_list);
//         ...
//     });
//
// A logic folder's view interface is implemented in the window's library over these calls.

#include <QWidget>

#include "gui/controls.h"
#include "text/text.h"

namespace app {

class MainWindow;

// The main window once it is made; the entry routine (or a test) registers it.
MainWindow* main_window();
void set_main_window(MainWindow* window);

// A control of the main window (gui/controls.h names them all), or nullptr. GUI thread only.
QWidget* find_control(gui::ControlName name);

// The text an edit box holds, a label or button shows, or the combo box's current text.
// Labels break their lines with LF on screen.
text::Text control_text(gui::ControlName name);
void set_control_text(gui::ControlName name, const text::Text& value);

bool control_visible(gui::ControlName name);
void set_control_visible(gui::ControlName name, bool visible);

// The page of 高级选择夹1 shown, 0 to 4.
int current_page();
void set_current_page(int page);

// Shows or hides the main window itself (the update hides it before its own window opens).
void set_main_window_visible(bool visible);

// Asks the main window to close; it is destroyed once the current handler has returned.
void request_main_window_close();

}  // namespace app
