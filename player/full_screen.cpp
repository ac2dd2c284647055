#include "player/full_screen.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTimer>

namespace player {

namespace {

constexpr int notice_ms = 3000;

}  // namespace

FullScreenWindow::FullScreenWindow(QScreen* screen) : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("全屏播放"));
    setWindowTitle(QStringLiteral("星河影舱 全屏播放"));
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    if (screen != nullptr) {
        setScreen(screen);
        setGeometry(screen->geometry());
    }

    // A shortcut of the window comes before the page sees the key, so a page that swallows
    // its key presses still lets the user out.
    auto* leave = new QAction(this);
    leave->setShortcut(Qt::Key_Escape);
    leave->setShortcutContext(Qt::WindowShortcut);
    connect(leave, &QAction::triggered, this, &FullScreenWindow::leave_requested);
    addAction(leave);

    notice_ = new QLabel(QStringLiteral("按 Esc 退出全屏"), this);
    notice_->setTextFormat(Qt::PlainText);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setStyleSheet(
        QStringLiteral("QLabel{color:white;background:rgba(0,0,0,170);border-radius:8px;padding:10px "
                       "22px;font-size:16px;}"));
    notice_->adjustSize();
    notice_->hide();
}

void FullScreenWindow::show_view(QWidget* view) {
    view_ = view;
    view_->setParent(this);
    view_->setGeometry(rect());
    view_->show();
    notice_->raise();
    notice_->show();
    QTimer::singleShot(notice_ms, notice_, &QWidget::hide);
    showFullScreen();
    raise();
    activateWindow();
    view_->setFocus();
}

void FullScreenWindow::closeEvent(QCloseEvent* event) {
    // The pane takes its view back and ends this window itself.
    event->ignore();
    emit leave_requested();
}

void FullScreenWindow::resizeEvent(QResizeEvent* event) {
    if (view_ != nullptr && view_->parent() == this) view_->setGeometry(rect());
    notice_->move((width() - notice_->width()) / 2, height() / 8);
    QWidget::resizeEvent(event);
}

}  // namespace player
