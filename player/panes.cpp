#include "player/panes.h"

#include <functional>

#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTimer>

#include "config/addresses.h"
#include "core/paths.h"
#include "gui/qt_text.h"
#include "player/browser_pane.h"
#include "text/charset.h"

namespace player {

namespace {

BrowserPane* pane(QWidget* window, const char* name) {
    return window->findChild<BrowserPane*>(QString::fromUtf8(name));
}

text::Text edit_text(QWidget* window, const char* name) {
    auto* edit = window->findChild<QLineEdit*>(QString::fromUtf8(name));
    return edit != nullptr ? gui::from_qstring(edit->text()) : text::Text();
}

void navigate(QWidget* window, const char* pane_name, const text::Text& address) {
    if (BrowserPane* target = pane(window, pane_name)) target->navigate(gui::to_qstring(address));
}

void show_blank_page(QWidget* window, const char* pane_name) {
    if (BrowserPane* target = pane(window, pane_name)) target->navigate(QString::fromUtf8(blank_page_path()));
}

void on_click(QWidget* window, const char* button_name, std::function<void()> action) {
    if (auto* button = window->findChild<QPushButton*>(QString::fromUtf8(button_name))) {
        QObject::connect(button, &QPushButton::clicked, window, std::move(action));
    }
}

// Sends the cloud-playback pane to the blank page once the window has painted its first frame:
// starting the browser engine takes longer than everything else at start, and the pane shows
// the same white area until then. A pane that was sent somewhere meanwhile keeps its page.
class BlankAfterFirstPaint : public QObject {
  public:
    explicit BlankAfterFirstPaint(QWidget* window) : QObject(window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Paint) {
            window_->removeEventFilter(this);
            // After this paint has reached the screen, not within it.
            QTimer::singleShot(0, window_, [window = window_] {
                BrowserPane* cloud = pane(window, "超文本浏览框2");
                if (cloud != nullptr && cloud->address().isEmpty()) show_blank_page(window, "超文本浏览框2");
            });
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

}  // namespace

text::Text cloud_player_address(const text::Text& link) {
    return text::Text(addresses::cloud_player_origin) + "//uc_client/model/api.php?url=" + link;
}

text::Text hd_player_address(const text::Text& page_address) {
    const text::Text encoded = text::url_encode(page_address, /*keep_unreserved=*/true, /*via_utf8=*/false);
    return text::Text(addresses::hd_player_origin) + "/api/play.jsp?url=" +
           text::replace_subtext(encoded, "%5F", "_", 1, std::nullopt, /*case_sensitive=*/true);
}

text::Text live_tv_address() { return text::Text(addresses::live_tv_origin) + "/images/img/100/"; }

std::string blank_page_path() { return core::run_directory_file("1.html"); }

void connect_player_panes(QWidget* window) {
    on_click(window, "按钮2", [window] {
        navigate(window, "超文本浏览框2", cloud_player_address(edit_text(window, "编辑框2")));
    });
    on_click(window, "按钮3", [window] { show_blank_page(window, "超文本浏览框2"); });
    on_click(window, "高清影库播放按钮", [window] {
        navigate(window, "高清影库浏览框", hd_player_address(edit_text(window, "编辑框_高清影库")));
    });
    on_click(window, "高清影库关闭按钮", [window] { show_blank_page(window, "高清影库浏览框"); });
    on_click(window, "按钮1", [window] { show_blank_page(window, "电视直播浏览框"); });
    // The browser views draw through OpenGL. On a desktop, a window whose first such child comes
    // after it has been shown is made anew by the toolkit (it vanishes and comes back, and the
    // window manager places it again); a hidden stand-in makes it an OpenGL window from the
    // start. Headless platforms have no OpenGL for it and no window manager to notice.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland")))
        (new QOpenGLWidget(window))->hide();
    window->installEventFilter(new BlankAfterFirstPaint(window));
}

void load_live_tv(QWidget* window) { navigate(window, "电视直播浏览框", live_tv_address()); }

}  // namespace player
