#include "player/panes.h"

#include <functional>

#include <QAbstractButton>
#include <QEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTimer>

#include "config/addresses.h"
#include "core/paths.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "player/browser_pane.h"
#include "player/rendering.h"
#include "text/charset.h"

namespace player {

namespace {

BrowserPane* pane(QWidget* window, gui::Control<QWidget> name) {
    return qobject_cast<BrowserPane*>(gui::find(window, name));
}

text::Text edit_text(QWidget* window, gui::Control<QLineEdit> name) {
    auto* edit = gui::find(window, name);
    return edit != nullptr ? gui::from_qstring(edit->text()) : text::Text();
}

void navigate(QWidget* window, gui::Control<QWidget> pane_name, const text::Text& address) {
    if (BrowserPane* target = pane(window, pane_name)) target->navigate(gui::to_qstring(address));
}

void show_blank_page(QWidget* window, gui::Control<QWidget> pane_name) {
    if (BrowserPane* target = pane(window, pane_name)) target->navigate(QString::fromUtf8(blank_page_path()));
}

void on_click(QWidget* window, gui::Control<QAbstractButton> button_name, std::function<void()> action) {
    if (auto* button = gui::find(window, button_name)) {
        QObject::connect(button, &QAbstractButton::clicked, window, std::move(action));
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
                BrowserPane* cloud = pane(window, gui::controls::cloud_player);
                if (cloud != nullptr && cloud->address().isEmpty())
                    show_blank_page(window, gui::controls::cloud_player);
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
    for (gui::Control<QWidget> name :
         {gui::controls::cloud_player, gui::controls::hd_view, gui::controls::live_tv_view}) {
        if (BrowserPane* player = pane(window, name)) player->make_player();
    }
    on_click(window, gui::controls::cloud_play_button, [window] {
        navigate(window, gui::controls::cloud_player,
                 cloud_player_address(edit_text(window, gui::controls::cloud_link_box)));
    });
    on_click(window, gui::controls::cloud_close_button,
             [window] { show_blank_page(window, gui::controls::cloud_player); });
    on_click(window, gui::controls::hd_play_button, [window] {
        navigate(window, gui::controls::hd_view,
                 hd_player_address(edit_text(window, gui::controls::hd_link_box)));
    });
    on_click(window, gui::controls::hd_close_button,
             [window] { show_blank_page(window, gui::controls::hd_view); });
    on_click(window, gui::controls::live_tv_close_button,
             [window] { show_blank_page(window, gui::controls::live_tv_view); });
    // Browser views that draw through OpenGL need an OpenGL window. On a desktop, a window whose
    // first such child comes after it has been shown is made anew by the toolkit (it vanishes and
    // comes back, and the window manager places it again); a hidden stand-in makes it an OpenGL
    // window from the start. Headless platforms have no OpenGL for it and no window manager to
    // notice; views that draw in software need none.
    const QString platform = QGuiApplication::platformName();
    if (!draws_in_software() &&
        (platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"))))
        (new QOpenGLWidget(window))->hide();
    window->installEventFilter(new BlankAfterFirstPaint(window));
}

void load_live_tv(QWidget* window) { navigate(window, gui::controls::live_tv_view, live_tv_address()); }

}  // namespace player
