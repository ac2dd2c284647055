#include "player/browser_pane.h"

#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "gui/qt_text.h"
#include "gui/shell.h"
#include "player/full_screen.h"
#include "player/panes.h"
#include "player/screen_saver.h"

namespace player {

namespace {

// Asking the desktop whether a program takes the link can take seconds, and telling the user
// that none does is a message box: both on a worker, while the window and its panes go on.
void hand_over(const QString& address) {
    gui::hand_over_on_worker([link = gui::from_qstring(address)] { gui::open_address_or_tell(link); });
}

void hand_to_desktop(const QUrl& url) { hand_over(url.toString()); }

// The one local page a pane may show is the program's own blank page.
bool is_own_page(const QUrl& url) {
    return url.isLocalFile() &&
           QFileInfo(url.toLocalFile()) == QFileInfo(QString::fromStdString(blank_page_path()));
}

// What a page may do in a pane: be shown, follow http and https links, and hand a download link
// to the desktop when the user clicks it. Everything else a page could ask for is refused
// without asking the user.
void lock_down(QWebEnginePage* page) {
    QWebEngineSettings* settings = page->settings();
    // A scheme of another program reaches acceptNavigationRequest only from a user's gesture;
    // a script, a timer or a frame's script never gets that far.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    // A window a script opens on its own (a timer, a load handler) is refused by the engine
    // itself; only one that follows the user's click reaches createWindow.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);

    QObject::connect(page, &QWebEnginePage::featurePermissionRequested, page,
                     [page](const QUrl& origin, QWebEnginePage::Feature feature) {
                         page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(page, &QWebEnginePage::registerProtocolHandlerRequested, page,
                     [](QWebEngineRegisterProtocolHandlerRequest request) { request.reject(); });
    QObject::connect(page, &QWebEnginePage::fileSystemAccessRequested, page,
                     [](QWebEngineFileSystemAccessRequest request) { request.reject(); });

    // All panes share the profile; a download a page starts is cancelled before it writes.
    static QSet<QWebEngineProfile*> watched;
    QWebEngineProfile* profile = page->profile();
    if (!watched.contains(profile)) {
        watched.insert(profile);
        QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                         [](QWebEngineDownloadRequest* download) { download->cancel(); });
    }
}

// Every page a pane makes, its own and the stand-ins for windows: locked down, and silent.
// Script dialogs (alert, confirm, prompt, and the question a page asks before it is left) show
// nothing and are answered no.
class QuietPage : public QWebEnginePage {
  public:
    QuietPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        lock_down(this);
    }

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
};

class WindowCatcher;

class PanePage : public QuietPage {
  public:
    using QuietPage::QuietPage;
    ~PanePage() override;

    // The pane's rule for every navigation, its own and those of windows the page opens.
    bool allows(const QUrl& url, NavigationType type) {
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("file")) return is_own_page(url);
        if (browser_handles_scheme(scheme)) return true;
        // Another program's scheme: only a link the user clicked goes out, and only through
        // the desktop hand-over's own test (download links pass, nothing else). A redirect
        // after the click is not the user's choice. The pane stays where it was either way.
        if (type == NavigationTypeLinkClicked) hand_to_desktop(url);
        return false;
    }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        const bool allowed = allows(url, type);
        // A window the page opened belongs to the page it was opened from.
        if (allowed && isMainFrame) drop_window();
        return allowed;
    }
    // window.open and target="_blank" after the user's click: the new window's first address
    // loads in this pane. One window at a time: a newer one replaces the one still waiting.
    QWebEnginePage* createWindow(WebWindowType) override;

  private:
    void drop_window();

    QPointer<WindowCatcher> window_;
};

// Stands in for a window a page asked for: it takes the window's first navigation, never shows
// anything, and sends a web address on to the pane that asked. A page may open an empty window
// and write a script into it, which then runs out of sight: the window is a child of the page
// that asked, so it goes when that page goes, if not before.
class WindowCatcher : public QuietPage {
  public:
    explicit WindowCatcher(PanePage* owner) : QuietPage(owner->profile(), owner), owner_(owner) {
        connect(this, &QWebEnginePage::windowCloseRequested, this, &QObject::deleteLater);
    }

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (!isMainFrame || done_) return false;
        done_ = true;
        const QString scheme = url.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
            if (owner_ != nullptr) owner_->load(url);
        } else if (owner_ != nullptr && !browser_handles_scheme(scheme)) {
            owner_->allows(url, type);
        }
        deleteLater();
        return false;
    }

  private:
    QPointer<PanePage> owner_;
    bool done_ = false;
};

QWebEnginePage* PanePage::createWindow(WebWindowType) {
    drop_window();
    window_ = new WindowCatcher(this);
    return window_;
}

// The window goes before the page that opened it.
PanePage::~PanePage() { delete window_.data(); }

void PanePage::drop_window() {
    if (window_ != nullptr) window_->deleteLater();
    window_ = nullptr;
}

QUrl url_of(const QString& address) {
    if (address.startsWith('/')) return QUrl::fromLocalFile(address);
    return QUrl(address, QUrl::TolerantMode);
}

}  // namespace

bool browser_handles_scheme(const QString& scheme) {
    static const QStringList handled = {"http", "https", "file", "about", "data", "blob", "qrc"};
    return handled.contains(scheme.toLower());
}

BrowserPane::BrowserPane(QWidget* parent) : QWidget(parent) {
    // White, as the browser's empty page, until the view exists.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
}

void BrowserPane::navigate(const QString& address) {
    address_ = address;
    const QUrl url = url_of(address);
    if (!browser_handles_scheme(url.scheme())) {
        // A download manager's link: nothing to show here; it goes over unchanged.
        hand_over(address);
        return;
    }
    // The program's own navigation always happens: a page that asks before it is left would be
    // answered "stay", so it is not asked. A fresh page takes the old one's place, and the old
    // one goes with its scripts, timers and the windows it opened. A page full screen leaves
    // it first: the view comes home before the page goes.
    take_view_back();
    if (view_ == nullptr) {
        ensure_view();
    } else {
        QWebEnginePage* old_page = view_->page();
        view_->setPage(make_page());
        delete old_page;
    }
    view_->setUrl(url);
}

QWebEnginePage* BrowserPane::make_page() {
    auto* page = new PanePage(QWebEngineProfile::defaultProfile(), view_);
    page->setZoomFactor(1.0);
    if (player_) apply_player_settings(page);
    return page;
}

// A pane that goes while full screen takes the window, and the view in it, along.
BrowserPane::~BrowserPane() {
    if (full_screen_ == nullptr) return;
    delete full_screen_.data();
    keep_screen_awake(false);
}

bool BrowserPane::full_screen() const { return full_screen_ != nullptr; }

void BrowserPane::make_player() {
    player_ = true;
    if (view_ != nullptr) apply_player_settings(view_->page());
}

void BrowserPane::apply_player_settings(QWebEnginePage* page) {
    QWebEngineSettings* settings = page->settings();
    // The user's "播放", channel or double-click in the program is the gesture: the page needs
    // no second click inside it before it plays with sound.
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    // The browser lets a page ask for full screen only right after the user's gesture in it.
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    connect(page, &QWebEnginePage::fullScreenRequested, this,
            [this, page](QWebEngineFullScreenRequest request) { answer_full_screen(page, request); });
}

void BrowserPane::answer_full_screen(QWebEnginePage* page, QWebEngineFullScreenRequest& request) {
    if (!request.toggleOn()) {
        request.accept();
        take_view_back();
        return;
    }
    // Only the page the pane shows, and only while the program's window is there to come
    // back to.
    if (view_ == nullptr || page != view_->page() || !window()->isVisible()) {
        request.reject();
        return;
    }
    request.accept();
    enter_full_screen();
}

void BrowserPane::enter_full_screen() {
    if (full_screen_ != nullptr) return;  // a page that asks again while full screen
    full_screen_ = new FullScreenWindow(window()->screen());
    connect(full_screen_, &FullScreenWindow::leave_requested, this, &BrowserPane::leave_full_screen);
    full_screen_->show_view(view_);
    keep_screen_awake(true);
}

void BrowserPane::take_view_back() {
    if (full_screen_ == nullptr) return;
    FullScreenWindow* out = full_screen_;
    full_screen_ = nullptr;
    view_->setParent(this);
    view_->setGeometry(rect());
    view_->show();
    out->hide();
    out->deleteLater();
    keep_screen_awake(false);
    if (window()->isVisible()) {
        window()->activateWindow();
        view_->setFocus();
    }
}

void BrowserPane::leave_full_screen() {
    if (full_screen_ == nullptr) return;
    // The page hears that it left full screen; its answer may come late, or never from a page
    // that is stuck, so the view does not wait for it.
    view_->page()->triggerAction(QWebEnginePage::ExitFullScreen);
    take_view_back();
}

QWebEngineView* BrowserPane::ensure_view() {
    if (view_ != nullptr) return view_;
    view_ = new QWebEngineView(this);
    view_->setPage(make_page());
    view_->setGeometry(rect());
    view_->show();
    return view_;
}

void BrowserPane::resizeEvent(QResizeEvent* event) {
    if (view_ != nullptr) view_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

}  // namespace player
