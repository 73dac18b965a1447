// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/DialogTemplate.h"

#include "platform/OverlapMasks.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {
// Reads a dialog's JSON resource into a template and builds the dialog's child widgets from it.
// load also stores the font DPI in the template, so one build scales with a single value.
// BuildDialog makes the widgets by window class, converts their units to pixels and tags each with
// its id under this property. FindControl and ControlId read that tag back, and BuildDialog itself
// relies on it: combo items go in after the controls, each list finding its box by id.
constexpr const char *kIdProperty = "controlId";

// Rounded as the framework's MulDiv rounds.
int mulDiv(int value, int numerator, int denominator)
{
    // Widened before multiplying, so that the product of two ints cannot overflow. The denominator
    // must be positive.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    // Division truncates toward zero, so half the denominator is added with the product's sign and
    // halves round away from zero: 15 / 2 gives (15 + 1) / 2 = 8, and -15 / 2 gives -8.
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// A value that is missing or is no array gives an empty list; an entry that is no string becomes
// an empty one.
QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &item : value.toArray())
        list << item.toString();
    return list;
}

QWidget *makeStatic(QWidget *parent, const ControlTemplate &c)
{
    if (c.has(QStringLiteral("SS_BLACKFRAME"))) {
        auto *frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        QPalette palette = frame->palette();
        // A plain box frame draws its line in WindowText, so this makes the line black whatever
        // the dialog's palette.
        palette.setColor(QPalette::WindowText, Qt::black);
        frame->setPalette(palette);
        return frame;
    }
    if (c.has(QStringLiteral("SS_SIMPLE")) && c.text.isEmpty()) {
        // An empty panel frame: only its border is drawn, so whatever the
        // dialog paints inside it shows through.
        auto *frame = new QFrame(parent);
        if (c.hasEx(QStringLiteral("WS_EX_DLGMODALFRAME"))) {
            frame->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
            frame->setLineWidth(2);
        }
        // The frame can lie above the controls inside it, as BuildDialog stacks them, and would
        // otherwise take their clicks.
        frame->setAttribute(Qt::WA_TransparentForMouseEvents);
        return frame;
    }
    auto *label = new QLabel(c.text, parent);
    // Without this the label guesses the format, and a text that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    Qt::Alignment alignment = Qt::AlignTop;
    if (c.has(QStringLiteral("SS_CENTER")))
        alignment |= Qt::AlignHCenter;
    else if (c.has(QStringLiteral("SS_RIGHT")))
        alignment |= Qt::AlignRight;
    else
        alignment |= Qt::AlignLeft;
    label->setAlignment(alignment);
    // Either of the two styles keeps the text on one line; without them it wraps at the label's
    // width.
    label->setWordWrap(!c.has(QStringLiteral("SS_SIMPLE")) && !c.has(QStringLiteral("SS_LEFTNOWORDWRAP")));
    return label;
}

QWidget *makeEdit(QWidget *parent, const ControlTemplate &c)
{
    auto *edit = new QLineEdit(c.text, parent);
    const bool border = c.has(QStringLiteral("WS_BORDER"));
    edit->setFrame(border);
    // Qt keeps two pixels between the frame and the text; one is enough,
    // and the boxes were sized for the texts they show.
    if (border)
        edit->setTextMargins(-1, 0, -1, 0);
    if (c.has(QStringLiteral("ES_READONLY")))
        edit->setReadOnly(true);
    if (c.has(QStringLiteral("ES_CENTER")))
        edit->setAlignment(Qt::AlignCenter);
    else if (c.has(QStringLiteral("ES_RIGHT")))
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

QWidget *makeButton(QWidget *parent, const ControlTemplate &c, const OwnerDrawFactory &ownerDraw)
{
    if (c.has(QStringLiteral("BS_GROUPBOX"))) {
        // The frame line runs through the middle of the caption, as the
        // template's layout expects, not below it.
        auto *group = new QGroupBox(c.text, parent);
        group->setStyleSheet(QStringLiteral("QGroupBox { margin-top: 0.5em; border: 1px solid palette(mid); }"
                                            "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 1px; }"));
        return group;
    }
    QWidget *widget = nullptr;
    // The factory may be empty or may return null for a button it does not draw; both cases end in
    // an ordinary push button below.
    if (c.has(QStringLiteral("BS_OWNERDRAW")) && ownerDraw)
        widget = ownerDraw(parent);
    if (!widget)
        widget = new QPushButton(parent);
    // A factory widget that is no QPushButton gets neither the caption nor the default-button
    // settings here.
    if (auto *button = qobject_cast<QPushButton *>(widget)) {
        button->setText(c.text);
        // The dialog handles Enter itself; no button turns into the default.
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    return widget;
}

QWidget *makeCombo(QWidget *parent, const ControlTemplate &c)
{
    auto *combo = new QComboBox(parent);
    if (c.has(QStringLiteral("CBS_DROPDOWN"))) {
        // Must come first: it creates the line edit that the completer and the two disconnects
        // below need. A box without this style has no line edit at all.
        combo->setEditable(true);
        // Typed text only ever stays in the field: it adds no item and
        // selects none.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setCompleter(nullptr);
        // Qt's own end of an edit (Enter, or the focus leaving the field)
        // selects the item that matches the typed text and reports it as a
        // choice; only the list and the arrow keys choose here.
        QObject::disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
        QObject::disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    }
    // Only noted here, as the box is still empty; BuildDialog reads it and sorts once the items
    // are in.
    combo->setProperty("sorted", c.has(QStringLiteral("CBS_SORT")));
    return combo;
}

constexpr int BASE_DPI = 96;
} // namespace

int FontDpi()
{
    // Read once there is a screen: the windows are laid out once, and the
    // paints that place pictures by it should not ask the screen each time.
    static int dpi = 0;
    if (dpi == 0) {
        const QScreen *screen = QGuiApplication::primaryScreen();
        // The fallback is returned but not stored, so a call made before there is a screen does
        // not fix the value for later ones.
        if (!screen)
            return BASE_DPI;
        dpi = qRound(screen->logicalDotsPerInchY());
    }
    return dpi;
}

int FontScaled(int pixels)
{
    // At 120 DPI, 10 pixels become 1200 / 96 = 12.5, rounded to 13; at 96 DPI the value comes back
    // unchanged.
    return mulDiv(pixels, FontDpi(), BASE_DPI);
}

int DialogTemplate::toPixelsX(int units) const
{
    // Both factors go into one division, so rounding happens once. With a scale of 3/2 at 120 DPI,
    // one unit is 360 / 192 and gives 2; rounding after each factor would give 2 and then 3.
    return mulDiv(units, scaleXNum * fontDpi, scaleXDen * BASE_DPI);
}

int DialogTemplate::toPixelsY(int units) const
{
    return mulDiv(units, scaleYNum * fontDpi, scaleYDen * BASE_DPI);
}

QSize DialogTemplate::clientSize() const
{
    return {toPixelsX(width), toPixelsY(height)};
}

DialogTemplate DialogTemplate::load(int id)
{
    DialogTemplate result;
    QFile file(QStringLiteral(":/templates/%1.json").arg(id));
    // A missing resource is not reported: the caller gets a template with its default values and
    // no controls.
    if (!file.open(QIODevice::ReadOnly))
        return result;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    result.id = root.value(QStringLiteral("id")).toInt();
    result.caption = root.value(QStringLiteral("caption")).toString();
    result.width = root.value(QStringLiteral("width")).toInt();
    result.height = root.value(QStringLiteral("height")).toInt();
    const QJsonObject font = root.value(QStringLiteral("font")).toObject();
    result.fontFace = font.value(QStringLiteral("face")).toString();
    result.fontPoints = font.value(QStringLiteral("points")).toInt();
    const QJsonArray scale = root.value(QStringLiteral("scale")).toArray();
    // The order is X numerator, X denominator, Y numerator, Y denominator. With any other count
    // the template keeps its default scale.
    if (scale.size() == 4) {
        result.scaleXNum = scale.at(0).toInt();
        result.scaleXDen = scale.at(1).toInt();
        result.scaleYNum = scale.at(2).toInt();
        result.scaleYDen = scale.at(3).toInt();
    }
    result.fontDpi = FontDpi();
    result.styles = stringList(root.value(QStringLiteral("styles")));
    result.exStyles = stringList(root.value(QStringLiteral("exStyles")));
    for (const QJsonValue &value : root.value(QStringLiteral("controls")).toArray()) {
        const QJsonObject o = value.toObject();
        ControlTemplate c;
        // A control without an id gets -1, which FindControl never matches.
        c.id = o.value(QStringLiteral("id")).toInt(-1);
        c.windowClass = o.value(QStringLiteral("class")).toString();
        c.text = o.value(QStringLiteral("text")).toString();
        const QJsonArray rect = o.value(QStringLiteral("rect")).toArray();
        c.x = rect.at(0).toInt();
        c.y = rect.at(1).toInt();
        c.width = rect.at(2).toInt();
        c.height = rect.at(3).toInt();
        c.styles = stringList(o.value(QStringLiteral("styles")));
        c.exStyles = stringList(o.value(QStringLiteral("exStyles")));
        result.controls << c;
    }
    // JSON object keys are strings, so the control id each list belongs to is converted back to a
    // number.
    const QJsonObject items = root.value(QStringLiteral("comboItems")).toObject();
    for (auto it = items.begin(); it != items.end(); ++it)
        result.comboItems << qMakePair(it.key().toInt(), stringList(it.value()));
    return result;
}

void BuildDialog(QWidget *dialog, const DialogTemplate &t, const OwnerDrawFactory &ownerDraw)
{
    dialog->setWindowTitle(t.caption);
    // The font is set before any child exists, so the children inherit it and the combo's size
    // hint below is measured with it.
    QFont font(t.fontFace);
    font.setPointSize(t.fontPoints);
    dialog->setFont(font);

    QWidget *previousTabStop = nullptr;
    for (const ControlTemplate &c : t.controls) {
        QWidget *widget = nullptr;
        if (c.windowClass == QLatin1String("STATIC"))
            widget = makeStatic(dialog, c);
        else if (c.windowClass == QLatin1String("EDIT"))
            widget = makeEdit(dialog, c);
        else if (c.windowClass == QLatin1String("BUTTON"))
            widget = makeButton(dialog, c, ownerDraw);
        else if (c.windowClass == QLatin1String("COMBOBOX"))
            widget = makeCombo(dialog, c);
        // A window class not listed above is skipped and leaves the tab chain as it was.
        if (!widget)
            continue;
        widget->setProperty(kIdProperty, c.id);
        // Several controls may share -1, so they get no object name.
        if (c.id != -1)
            widget->setObjectName(QStringLiteral("control%1").arg(c.id));
        QRect rect(t.toPixelsX(c.x), t.toPixelsY(c.y), t.toPixelsX(c.width), t.toPixelsY(c.height));
        if (qobject_cast<QComboBox *>(widget)) // the template height includes the list
            rect.setHeight(qMin(rect.height(), widget->sizeHint().height()));
        widget->setGeometry(rect);
        const bool tabStop = c.has(QStringLiteral("WS_TABSTOP"));
        // An edit box outside the tab order can still be clicked into, for instance to select its
        // text; other controls without the style never take the focus.
        widget->setFocusPolicy(tabStop ? Qt::StrongFocus : (qobject_cast<QLineEdit *>(widget) ? Qt::ClickFocus : Qt::NoFocus));
        // Each tab stop is linked to the one before it, so Tab follows template order and passes
        // over the controls between them.
        if (tabStop) {
            if (previousTabStop)
                QWidget::setTabOrder(previousTabStop, widget);
            previousTabStop = widget;
        }
        widget->setVisible(c.has(QStringLiteral("WS_VISIBLE")));
        // Template order is z-order, the first control on top: a panel frame
        // listed before the controls inside it draws its border over them,
        // and a group box listed after its text lies beneath it.
        widget->lower();
    }
    for (const auto &[id, items] : t.comboItems) {
        if (auto *combo = qobject_cast<QComboBox *>(FindControl(dialog, id))) {
            // Adding the first item to an empty box selects it and signals the change; blocked, so
            // that filling the list does not look like a user's choice.
            const QSignalBlocker quiet(combo);
            for (const QString &item : items)
                combo->addItem(item);
            if (combo->property("sorted").toBool())
                combo->model()->sort(0);
            // Undoes the selection made by adding items, so the box opens with nothing chosen.
            combo->setCurrentIndex(-1);
        }
    }
    dialog->setFixedSize(t.clientSize());
}

QWidget *FindControl(const QWidget *dialog, int id)
{
    if (!dialog)
        return nullptr;
    // Direct children only: widgets that Qt nests inside a control, such as a combo box's line
    // edit, are not looked at.
    const QList<QWidget *> children = dialog->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        if (child->property(kIdProperty).toInt() == id && id != -1)
            return child;
    }
    return nullptr;
}

int ControlId(const QWidget *control)
{
    // Null gives -1, the same value as a control without an id.
    return control ? control->property(kIdProperty).toInt() : -1;
}

void SetControlText(QWidget *control, const QString &text)
{
    // Null is accepted and does nothing. A widget of no type listed here, such as a combo box or
    // an empty panel frame, takes the text as its window title, which a child widget does not
    // display.
    if (auto *edit = qobject_cast<QLineEdit *>(control))
        edit->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(text);
        RefreshOverlapMask(label);
    }
    else if (auto *group = qobject_cast<QGroupBox *>(control))
        group->setTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->setText(text);
    else if (control)
        control->setWindowTitle(text);
}
