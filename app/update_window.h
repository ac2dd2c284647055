#pragma once
// The update window: the small framed window that shows an accepted update downloading,
// counting down and being installed; and the hook that runs the version check at every start.
//
// The window lives on the GUI thread like every widget. The version check's worker opens it
// and waits until it is gone. Every way out of it ends the program, except a new version that
// did not run: then the old program goes on with its main window. Its download worker writes
// its controls through gui::run_on_gui.

#include <memory>

#include <QWidget>

#include "update/run_update.h"
#include "update/view.h"

class QCloseEvent;
class QKeyEvent;

namespace app {

inline constexpr int update_window_width = 296;
inline constexpr int update_window_height = 75;

class UpdateWindow : public QWidget {
    Q_OBJECT
  public:
    // Builds the window and its controls for `run`; nothing starts yet.
    explicit UpdateWindow(std::shared_ptr<update::UpdateRun> run);

    // The window's creation handler: starts the download worker.
    void handle_update_window_creation();

    // The controls as the update's logic sees them; callable from any thread.
    update::UpdateView& view() { return *view_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    std::shared_ptr<update::UpdateRun> run_;
    std::shared_ptr<update::UpdateView> view_;
};

// Gives the version check to the main window's creation handler, and makes a failed download
// tell the user before the program ends. Call before the main window is created. A build for a
// package manager (-DXINGHE_SELF_UPDATE=OFF) still checks the signed version page, and tells of
// a newer version instead of installing it.
void install_self_update();

// True when an update started this program. Ask before the single-instance claim, which takes
// the update's mark out of the environment.
bool started_by_update();

// For a program an update started: once `window` (or anything in it) has been painted, the
// new version has shown that it runs, and the old program's backup beside it is removed.
// Until then the backup stays, so a new version that dies on its way up leaves it to put back.
void remove_backup_once_shown(QWidget* window);

}  // namespace app
