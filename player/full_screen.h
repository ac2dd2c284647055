#pragma once
// The window a pane's web view moves into while its page shows full screen: a top-level window
// of its own over the whole screen the program's window is on, which leaves the main window
// where it is and as large as it is. The pane hands the view over and takes it back; this
// window only shows it, says how to leave, and tells when the user wants out.

#include <QWidget>

class QLabel;
class QScreen;

namespace player {

class FullScreenWindow : public QWidget {
    Q_OBJECT
  public:
    explicit FullScreenWindow(QScreen* screen);

    // Shows `view` over the whole screen, above everything, with the way out written on it for
    // a moment: a page could draw anything, the user must know it is still a page.
    void show_view(QWidget* view);

  signals:
    // Esc, or a close from the window manager. The page cannot stop either.
    void leave_requested();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* view_ = nullptr;
    QLabel* notice_ = nullptr;
};

}  // namespace player
