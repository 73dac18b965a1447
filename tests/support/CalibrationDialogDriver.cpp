// SPDX-License-Identifier: GPL-3.0-or-later

#include "support/CalibrationDialogDriver.h"

#include "calibration/SubDialog.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

// A 10 ms timer looks for the dialog, because mouseClick() does not return until the dialog's
// modal loop ends. It stops before the driver runs, so an event loop inside the driver cannot
// start it a second time.
bool PressAndDrive(QAbstractButton *button, const std::function<void(SubDialog &)> &drive)
{
    if (!button)
        return false;
    bool seen = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *dlg = qobject_cast<SubDialog *>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        watch.stop();
        seen = true;
        drive(*dlg);
        if (dlg->isVisible())
            dlg->done(IDCANCEL);
    });
    watch.start();
    QTest::mouseClick(button, Qt::LeftButton);
    return seen;
}
