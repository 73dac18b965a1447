// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>

class QWidget;

// Keeps a modal window of the tool from staying minimised. A window
// manager may draw a minimise button on it, or minimise it with its main
// window; hidden, it would leave the main window shut out with nothing to
// say why. Once minimised it is shown again at once, raised above the
// main window and given the focus.
class StaysRestored : public QObject
{
public:
    // A child of the window, so that it goes with it.
    explicit StaysRestored(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void restore();

    QWidget *m_window;
};
