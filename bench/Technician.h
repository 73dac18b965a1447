// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

class WindowWatcher;

// Works the tool's main window as a technician would, through xdotool on
// the benchmark's X server: starts all five calibrations (a click on each
// calibration button; in each input dialog that opens the entries typed
// for flow or taken as they stand, then Enter) and puts the pointer where
// it is wanted. With a simulator whose calibrations outlast the run, every
// calibration lamp then blinks.
class Technician {
public:
    Technician(WindowWatcher &watcher, std::uint32_t mainWindow);

    // False, with the reason in error, when a dialog did not open or close.
    bool startAllCalibrations(QString &error);
    // Rests the pointer on a button of the main window, or off the window.
    bool pointAtButton(int buttonId);
    void pointAway();

private:
    bool press(int buttonId, const QList<QStringList> &keys, QString &error);

    WindowWatcher &m_watcher;
    std::uint32_t m_mainWindow;
};
