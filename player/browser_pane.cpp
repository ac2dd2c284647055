#include "player/browser_pane.h"

#include <QFileInfo>
#include <QPalette>
#include <QPointer>
#include <QResizeEvent>
#include <QSet>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFileSystemAccessRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineRegisterProtocolHandlerRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "gui/qt_text.h"
#include "gui/shell.h"
#include "player/panes.h"

namespace player {

namespace {

void hand_to_desktop(const QUrl& url) {
    gui::open_address_or_tell(gui::from_qstring(url.toString()));
}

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

class PanePage : public QWebEnginePage {
  public:
    PanePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
        lock_down(this);
    }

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
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool) override {
        return allows(url, type);
    }
    // window.open and target="_blank": the new window's first address loads in this pane.
    QWebEnginePage* createWindow(WebWindowType) override;

    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override {}
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override { return false; }
};

// Stands in for a window a page asked for: it takes the window's first navigation, never shows
// anything, and sends a web address on to the pane that asked.
class WindowCatcher : public QWebEnginePage {
  public:
    explicit WindowCatcher(PanePage* owner) : QWebEnginePage(owner->profile(), owner), owner_(owner) {
        lock_down(this);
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

QWebEnginePage* PanePage::createWindow(WebWindowType) { return new WindowCatcher(this); }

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
        gui::open_address_or_tell(gui::from_qstring(address));
        return;
    }
    ensure_view()->setUrl(url);
}

QWebEngineView* BrowserPane::ensure_view() {
    if (view_ != nullptr) return view_;
    view_ = new QWebEngineView(this);
    auto* page = new PanePage(QWebEngineProfile::defaultProfile(), view_);
    page->setZoomFactor(1.0);
    view_->setPage(page);
    view_->setGeometry(rect());
    view_->show();
    return view_;
}

void BrowserPane::resizeEvent(QResizeEvent* event) {
    if (view_ != nullptr) view_->setGeometry(QRect(QPoint(0, 0), event->size()));
    QWidget::resizeEvent(event);
}

}  // namespace player
