#pragma once
// What a screen reader hears from the controls that show only a picture or a sign: the picture
// buttons are the page control's tabs and say the page they choose, "-" and "×" are buttons
// that say what they do, and the borderless main window is a window; all can be pressed. Labels, the result list and message boxes need nothing
// of ours: Qt reads them out as they are.

class QWidget;

namespace app {

// Gives the controls of `window` (built from the layout) their accessible names and
// descriptions.
void describe_for_screen_readers(QWidget* window);

}  // namespace app
