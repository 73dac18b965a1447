// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;

// One control of a dialog template, as the resource describes it:
// positions and sizes in dialog units, styles by their framework names.
struct ControlTemplate
{
    int id = -1; // -1: no id of its own
    QString windowClass; // "STATIC", "EDIT", "BUTTON", "COMBOBOX"
    QString text;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    QStringList styles;
    QStringList exStyles;

    bool has(const QString &style) const { return styles.contains(style); }
    bool hasEx(const QString &style) const { return exStyles.contains(style); }
};

// A dialog template: the window's attributes and its controls in template
// order, which is their z-order and tab order.
struct DialogTemplate
{
    int id = 0;
    QString caption;
    int width = 0;
    int height = 0;
    QString fontFace;
    int fontPoints = 0;
    // Dialog-unit scale: pixels = units * numerator / denominator, for a
    // dialog font set at 96 dpi.
    int scaleXNum = 1, scaleXDen = 1, scaleYNum = 1, scaleYDen = 1;
    // The DPI the dialog font is set at: dialog units grow with the font,
    // as they are measured in it.
    int fontDpi = 96;
    QStringList styles;
    QStringList exStyles;
    QVector<ControlTemplate> controls;
    // Strings a combo box gets at initialisation, by control id.
    QVector<QPair<int, QStringList>> comboItems;

    int toPixelsX(int units) const;
    int toPixelsY(int units) const;
    QSize clientSize() const;

    // Reads ":/templates/<id>.json". An empty template when it is missing.
    static DialogTemplate load(int id);
};

// The logical DPI fonts are set at on the primary screen, 96 without one.
// Where the desktop's DPI becomes a device pixel ratio it is 96 and the
// scale does the growing; where it reaches the fonts it is larger.
int FontDpi();
// Pixels the window draws or places for a 96-dpi font, at the font's DPI.
int FontScaled(int pixels);

// Makes a widget for a button-class control of the owner-draw style;
// the builder cannot know the skinned button, so its owner says how.
using OwnerDrawFactory = std::function<QWidget *(QWidget *parent)>;

// Creates the controls as children of the dialog, in template order, each
// carrying its numeric id, and gives the dialog its caption and fixed size.
void BuildDialog(QWidget *dialog, const DialogTemplate &dialogTemplate, const OwnerDrawFactory &ownerDraw);

// The child control with that id, or null.
QWidget *FindControl(const QWidget *dialog, int id);
int ControlId(const QWidget *control);
void SetControlText(QWidget *control, const QString &text);
