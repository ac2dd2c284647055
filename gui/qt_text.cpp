#include "gui/qt_text.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

#include "text/charset.h"

namespace gui {

namespace {

// Shows a widget's own tooltip as plain text in place of QWidget's default, which would take
// markup in it as rich text.
class PlainToolTips : public QObject {
  public:
    explicit PlainToolTips(QObject* parent) : QObject(parent) { setObjectName(object_name()); }
    static QString object_name() { return QStringLiteral("plain_tooltips"); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Without a tooltip of its own (an item view's viewport, whose items have theirs) the
        // widget goes on as it would.
        const QString tip = widget->toolTip();
        if (tip.isEmpty()) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), plain_tooltip(tip), widget, QRect(), widget->toolTipDuration());
        return true;
    }
};

}  // namespace

QString to_qstring(std::string_view gbk) {
    const text::Text utf8 = text::gbk_to_utf8(gbk);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

text::Text from_qstring(const QString& string) {
    const QByteArray utf8 = string.toUtf8();
    return text::utf8_to_gbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString plain_tooltip(const QString& plain) {
    if (plain.isEmpty()) return plain;  // an empty tooltip hides the shown one
    // A page may name a result with megabytes of text; laying that out would hold the window for
    // seconds at every hover, and no screen shows it anyway.
    const QString shown =
        plain.size() > longest_tooltip ? plain.left(longest_tooltip) + QChar(0x2026) : plain;
    // The paragraph makes it rich text whatever the escaped text then holds; "pre" keeps its
    // spaces and line breaks as the plain text showed them.
    return QStringLiteral("<p style='white-space:pre'>") + shown.toHtmlEscaped() + QStringLiteral("</p>");
}

void show_plain_tooltip(const QPoint& at, const QString& plain, QWidget* widget, const QRect& rect) {
    QToolTip::showText(at, plain_tooltip(plain), widget, rect);
}

void keep_tooltips_plain() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr ||
        app->findChild<QObject*>(PlainToolTips::object_name(), Qt::FindDirectChildrenOnly) != nullptr)
        return;
    app->installEventFilter(new PlainToolTips(app));
}

}  // namespace gui
