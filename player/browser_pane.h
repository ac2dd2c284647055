#pragma once
// A browser view of the main window. The web view behind it is made on the first navigation,
// so a pane that is never used costs no browser page; all panes share one off-the-record
// profile, so nothing is written to disk.
//
// A pane is a sandbox for the pages it shows. A download link (magnet:, ed2k:, thunder: ...)
// goes to the program the desktop has registered for it when the program sends the pane to
// one, or when the user clicks one in a page; a page's script, timer, frame or redirect gets
// nothing out, and every other scheme is refused where the pane stands. A window a page opens
// after the user's click loads in the pane itself, one a script opens on its own is refused,
// and a window never outlives the page that opened it. Permissions a page asks for are refused,
// downloads it starts are cancelled, and the only local page is the program's own blank page.
// Script errors and script dialogs stay silent.
//
// The program's own navigations always happen, whatever the page shown says about being left:
// each one gets a fresh browser page, and the old one goes.

#include <QString>
#include <QWidget>

class QWebEnginePage;
class QWebEngineView;

namespace player {

class BrowserPane : public QWidget {
    Q_OBJECT
  public:
    explicit BrowserPane(QWidget* parent);

    // Navigates to a web address, or to a local file when `address` is an absolute path.
    // Returns at once; the page loads in the pane.
    void navigate(const QString& address);

    // The address of the last navigation, as it was given.
    QString address() const { return address_; }

    // The web view, once the first navigation to a browser address has made it.
    QWebEngineView* view() const { return view_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWebEngineView* ensure_view();
    QWebEnginePage* make_page();

    QString address_;
    QWebEngineView* view_ = nullptr;
};

// True for the schemes the embedded browser shows itself.
bool browser_handles_scheme(const QString& scheme);

}  // namespace player
