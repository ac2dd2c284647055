/*
 * Turns layout rows into Qt widgets. create_control asks make_widget for a widget of the row's
 * kind, then applies the row's name, geometry, look and state flags. The object name it sets is
 * how other code finds the control again by its design name. Pictures come from SVG files in the
 * resource tree, and picture buttons take a second "_hot" picture alongside the first.
 */
#include "app/control_factory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QStringList>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include "app/fonts.h"
#include "app/layout.h"
#include "app/result_model.h"
#include "app/widgets.h"
#include "player/browser_pane.h"

namespace app {

namespace {

// For example, "search" becomes ":/pictures/search.svg".
QString picture_resource(const QString& name) { return QStringLiteral(":/pictures/%1.svg").arg(name); }

// The layout writes line breaks as CR LF; a label breaks its lines at the LF alone.
QString display_text(const char* text) {
    return QString::fromUtf8(text).replace(QStringLiteral("\r\n"), "\n");
}

// Masks a password with "*" instead of the style's own dot.
class StarPasswordStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        // The hint is returned as the character's code; every other hint goes to the wrapped
        // style.
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

void apply_look(QWidget* widget, const Look& look) {
    // A pixel size of 0 or less leaves the inherited font. A negative colour leaves the palette.
    // QColor::fromRgb ignores the alpha byte of a QRgb, so the text colour is always opaque.
    if (look.pixel_size > 0) widget->setFont(song_font(look.pixel_size, look.bold));
    if (look.colour >= 0) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgb(static_cast<QRgb>(look.colour)));
        widget->setPalette(palette);
    }
}

QWidget* make_tab_control(QWidget* parent) {
    auto* tabs = new QTabWidget(parent);
    tabs->setDocumentMode(true);
    tabs->tabBar()->hide();  // pages are chosen through the picture buttons only
    tabs->setStyleSheet(QStringLiteral("QTabWidget::pane { border: 0; }"));
    // Each page's object name is its page name, so a page can be found by that name; index 0 is
    // shown first.
    for (const char* name : page_names()) {
        auto* page = new QWidget;
        page->setObjectName(QString::fromUtf8(name));
        page->setAutoFillBackground(true);
        tabs->addTab(page, QString::fromUtf8(name));
    }
    tabs->setCurrentIndex(0);
    return tabs;
}

QWidget* make_label(const ControlRow& row, QWidget* parent, bool transparent) {
    QLabel* label = transparent ? new PressLabel(parent) : new TextLabel(parent);
    // A plain label is opaque: the loading notice covers the result list.
    label->setAutoFillBackground(!transparent);
    const QString text = display_text(row.text);
    label->setText(text);
    label->setTextFormat(Qt::PlainText);
    // More than one line means the text holds an LF or the row is taller than 48 px. A 60 px row
    // wraps and aligns to the top, while a 24 px row stays on one line, centred vertically.
    const bool several_lines = text.contains('\n') || row.height > 2 * 24;
    label->setWordWrap(several_lines);
    label->setAlignment(several_lines ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QWidget* make_combo_box(const ControlRow& row, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(true);
    // Items are LF-separated. An empty extra text still yields one empty item, because split keeps
    // empty parts.
    combo->addItems(QString::fromUtf8(row.extra).split('\n'));
    combo->setCurrentIndex(row.current);
    return combo;
}

QWidget* make_list_view(const ControlRow& row, QWidget* parent) {
    auto* list = new QTreeView(parent);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);  // a million rows are laid out without asking each its height
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->header()->setStretchLastSection(false);
    list->header()->setMinimumSectionSize(8);  // the ID column is narrower than the default minimum
    // Each column reads "header:width". For example, "名称:300" gives the header "名称" and width 300.
    // Everything before the last ":" is the header, so a header may itself hold colons.
    const QStringList columns = QString::fromUtf8(row.extra).split('\n');
    QStringList headers;
    for (const QString& column : columns) headers << column.section(':', 0, -2);
    list->setModel(new ResultModel(headers, list));
    for (int i = 0; i < columns.size(); ++i) {
        const int width = columns[i].section(':', -1).toInt();
        // A width of 0, or one that is not a number (toInt gives 0), hides the column.
        if (width == 0) {
            list->setColumnHidden(i, true);  // holds the stored link, never shown
        } else {
            list->setColumnWidth(i, width);
        }
    }
    return list;
}

QWidget* make_picture_box(const ControlRow& row, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setAutoFillBackground(true);  // the account panel covers the login fields when shown
    // An empty extra text means a plain box. Otherwise the 160×20 picture is centred: in a 200×40
    // box it sits at (20,10).
    if (*row.extra != '\0') {
        auto* picture = new AnimatedPicture(picture_resource(QString::fromUtf8(row.extra)), box);
        picture->setGeometry((row.width - 160) / 2, (row.height - 20) / 2, 160, 20);
    }
    return box;
}

QWidget* make_widget(const ControlRow& row, QWidget* parent) {
    switch (row.kind) {
        case Kind::tab_control:
            return make_tab_control(parent);
        case Kind::picture_button: {
            const QSize size(row.width, row.height);
            // Rendering at the parent's device pixel ratio keeps the pictures sharp on scaled
            // screens.
            const qreal ratio = parent->devicePixelRatioF();
            const QString picture = QString::fromUtf8(row.extra);
            auto* button =
                new PictureButton(render_picture(picture_resource(picture), size, ratio),
                                  render_picture(picture_resource(picture + "_hot"), size, ratio), parent);
            // Being checkable lets a button stay in the chosen state, which the screen reader
            // support reports as selected.
            button->setCheckable(true);
            return button;
        }
        case Kind::transparent_label:
            return make_label(row, parent, true);
        case Kind::label:
            return make_label(row, parent, false);
        case Kind::edit_box:
        case Kind::password_box: {
            auto* edit = new QLineEdit(QString::fromUtf8(row.text), parent);
            if (row.kind == Kind::password_box) {
                edit->setEchoMode(QLineEdit::Password);
                auto* style = new StarPasswordStyle;
                // setStyle does not take ownership, so the style is parented to the edit and
                // deleted with it.
                style->setParent(edit);
                edit->setStyle(style);
            }
            // QLineEdit puts the cursor after the initial text; moving it to 0 shows the beginning
            // of a long text.
            edit->setCursorPosition(0);
            return edit;
        }
        case Kind::button:
            return new QPushButton(QString::fromUtf8(row.text), parent);
        case Kind::picture_box:
            return make_picture_box(row, parent);
        case Kind::group_box:
            return new QGroupBox(parent);
        case Kind::combo_box:
            return make_combo_box(row, parent);
        case Kind::list_view:
            return make_list_view(row, parent);
        case Kind::browser_view:
            return new player::BrowserPane(parent);
        case Kind::check_box:
            return new QCheckBox(QString::fromUtf8(row.text), parent);
    }
    // Any kind not listed above still yields a widget, so create_control never works on nullptr.
    return new QWidget(parent);
}

}  // namespace

QWidget* create_control(const ControlRow& row, QWidget* parent) {
    QWidget* widget = make_widget(row, parent);
    widget->setObjectName(QString::fromUtf8(row.name));
    widget->setGeometry(row.x, row.y, row.width, row.height);
    apply_look(widget, row.look);
    // The state bits are independent, so one row can combine any of them.
    if (row.state & hand_cursor) widget->setCursor(Qt::PointingHandCursor);
    if (row.state & disabled) widget->setEnabled(false);
    if (row.state & hidden) widget->setVisible(false);
    return widget;
}

}  // namespace app
