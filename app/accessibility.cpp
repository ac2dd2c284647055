#include "app/accessibility.h"

#include <functional>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

#include "app/widgets.h"
#include "gui/controls.h"

namespace app {

namespace {

struct Description {
    gui::ControlName control;
    const char* name;
    const char* description;
};

// The picture buttons by the names of their pages.
const Description descriptions[] = {
    {gui::controls::nav_cloud_play, "云点播", "打开云点播页面"},
    {gui::controls::nav_search, "搜索", "打开种子搜索页面"},
    {gui::controls::nav_live_tv, "电视直播", "打开电视直播页面"},
    {gui::controls::nav_hd_library, "高清影库", "打开高清影库页面"},
    {gui::controls::nav_account, "会员登录", "打开会员登录页面"},
    {gui::controls::minimize_label, "最小化", "最小化到托盘"},
    {gui::controls::close_label, "退出", "询问后退出星河影舱"},
};

// A control a screen reader presses. Queued: what a press starts (the exit question, a page
// that loads) must not keep the screen reader's call waiting.
class PressableAccessible : public QAccessibleWidget {
  public:
    PressableAccessible(QWidget* widget, QAccessible::Role role, std::function<void()> press)
        : QAccessibleWidget(widget, role), press_(std::move(press)) {}

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& action) override {
        if (action == pressAction()) QMetaObject::invokeMethod(widget(), press_, Qt::QueuedConnection);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget());
            button && button->isChecked()) {
            state.selectable = true;
            state.selected = true;
        }
        return state;
    }

  private:
    std::function<void()> press_;
};

QAccessibleInterface* accessible_for(const QString&, QObject* object) {
    // The picture buttons are the tabs of the page control: one of them is the page shown.
    if (auto* button = qobject_cast<PictureButton*>(object))
        return new PressableAccessible(button, QAccessible::PageTab, [button] { button->click(); });
    // A label that acts when pressed is, to a screen reader, a button.
    if (auto* label = qobject_cast<PressLabel*>(object))
        return new PressableAccessible(label, QAccessible::Button, [label] { emit label->pressed(); });
    // The borderless main window is still the program's window.
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget != nullptr && widget->objectName() == QStringLiteral("主窗口"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

// Installed before any widget exists: Qt keeps the first interface it made for a control (a
// label's text set while the window is built makes one), so a later factory would come too late.
const bool factory_installed = [] {
    QAccessible::installFactory(accessible_for);
    return true;
}();

}  // namespace

void describe_for_screen_readers(QWidget* window) {
    (void)factory_installed;
    for (const Description& entry : descriptions) {
        if (auto* control = window->findChild<QWidget*>(entry.control.object_name())) {
            control->setAccessibleName(QString::fromUtf8(entry.name));
            control->setAccessibleDescription(QString::fromUtf8(entry.description));
        }
    }
}

}  // namespace app
