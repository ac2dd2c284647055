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
//
// A pane made a player (the three video pages, not the search page's download view) plays
// media without a further click inside the page, and lets a page go full screen after the
// user's gesture in it: the view then moves into a window of its own over the whole screen,
// and comes back to its place when Esc is pressed, the page leaves full screen, or the pane is
// closed or sent elsewhere.

#include <QPointer>
#include <QString>
#include <QWidget>

class QWebEngineFullScreenRequest;
class QWebEnginePage;
class QWebEngineView;

namespace player {

class FullScreenWindow;

class BrowserPane : public QWidget {
    Q_OBJECT
  public:
    explicit BrowserPane(QWidget* parent);
    ~BrowserPane() override;

    // Makes this pane a player, for the page shown and every page after it.
    void make_player();

    // Navigates to a web address, or to a local file when `address` is an absolute path.
    // Returns at once; the page loads in the pane.
    void navigate(const QString& address);

    // The address of the last navigation, as it was given.
    QString address() const { return address_; }

    // The web view, once the first navigation to a browser address has made it.
    QWebEngineView* view() const { return view_; }

    // True while the view is out of the pane, full screen.
    bool full_screen() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWebEngineView* ensure_view();
    QWebEnginePage* make_page();
    void apply_player_settings(QWebEnginePage* page);
    void answer_full_screen(QWebEnginePage* page, QWebEngineFullScreenRequest& request);
    void enter_full_screen();
    // Brings the view back into the pane, if it is out.
    void take_view_back();
    // The user's way out: the page is told, and the view comes back whatever the page does.
    void leave_full_screen();

    QString address_;
    QWebEngineView* view_ = nullptr;
    bool player_ = false;
    QPointer<FullScreenWindow> full_screen_;
};

// True for the schemes the embedded browser shows itself.
bool browser_handles_scheme(const QString& scheme);

}  // namespace player
