#pragma once
// The one crossing between the program's GBK texts and Qt's strings, in each direction.
// Everything that hands a text to a widget, or takes one from it, goes through here.
//
// Texts from outside (names, sizes, totals from a page, what the forum or the version page
// says) are plain text wherever they show. Labels and message boxes are told so with
// Qt::PlainText. Tooltips have no such switch: Qt takes a tooltip that looks like markup as
// rich text, and an <img> in a name would have the tooltip read whatever file it names. So
// every tooltip is shown as escaped rich text, which reads exactly as the plain text did.

#include <QPoint>
#include <QRect>
#include <QString>

#include "text/text.h"

class QWidget;

namespace gui {

QString to_qstring(std::string_view gbk);
text::Text from_qstring(const QString& string);

// `plain` as a tooltip shows it: escaped and kept as written (spaces and line breaks), on
// lines only its line breaks make.
QString plain_tooltip(const QString& plain);
// Characters of a tooltip's text shown at most; a longer text ends in "…" there.
inline constexpr qsizetype longest_tooltip = 2000;

// QToolTip::showText for a plain text.
void show_plain_tooltip(const QPoint& at, const QString& plain, QWidget* widget, const QRect& rect = {});

// From now on, every widget's own tooltip (QWidget::toolTip) shows as plain text; the property
// keeps the plain text, so screen readers and tests read it as it is. Item views show their
// items' tooltips themselves and use show_plain_tooltip. Call once the application exists;
// later calls do nothing.
void keep_tooltips_plain();

}  // namespace gui
