// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-floor: the plain program the tool's cost is measured against.
#include "FloorTrend.h"
#include "FloorWindow.h"

#include "protocol/CalibrationPlan.h"
#include "protocol/Frames.h"
#include "session/StopSignals.h"
#include "ui/FontSubstitutes.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace {
// The frames that start every calibration and the zeroing at its first
// point, one line of hex each: written to a line by the benchmark, they
// keep all six lamps blinking for the tool and this program alike.
void printCalibrationStarts()
{
    for (const CalibrationProcedure &procedure : CalibrationPlan()) {
        QByteArray frame;
        if (procedure.isZeroing()) {
            frame = QByteArray(reinterpret_cast<const char *>(REQ_O2_ZERO.data()), REQ_O2_ZERO.size());
        } else {
            const CalibrationFrame bytes = CalibrationFrameFor(procedure.commandFor(procedure.first), 100);
            frame = QByteArray(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        }
        std::printf("%s\n", frame.toHex().constData());
    }
}
} // namespace

int main(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--calibration-starts") == 0) {
            printCalibrationStarts();
            return 0;
        }
    }
    QApplication app(argc, argv);
    // The boxes' face is the tool's: 宋体 is nowhere on this system, and
    // left to the system it would be another face.
    InstallFontSubstitutes();
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({QStringLiteral("port"), QStringLiteral("The instrument's device."), QStringLiteral("PATH")});
    parser.addOption(
        {QStringLiteral("pictures"), QStringLiteral("Folder of the lamp pictures."), QStringLiteral("DIR"),
         QStringLiteral(QELVO_SOURCE_DIR "/res/png")});
    parser.addOption({QStringLiteral("calibration-starts"), QStringLiteral("Print the frames that start every calibration.")});
    parser.addOption({QStringLiteral("trend"), QStringLiteral("Show a plain trend of the five readings beside the window.")});
    parser.process(app);
    // Stopped by the benchmark with a signal, it ends through the event loop,
    // so that the port and its lock file are released as the tool's are.
    StopSignals stopSignals;
    QString error;
    if (!stopSignals.install(error)) {
        std::fprintf(stderr, "qelvo-floor: %s\n", qPrintable(error));
        return 1;
    }
    QObject::connect(&stopSignals, &StopSignals::raised, &app, [] { QCoreApplication::quit(); });
    FloorWindow window(parser.value(QStringLiteral("port")), parser.value(QStringLiteral("pictures")));
    window.show();
    window.activateWindow();
    FloorTrend trend;
    if (parser.isSet(QStringLiteral("trend"))) {
        window.setTrend(&trend);
        trend.move(window.frameGeometry().right() + 8, window.y());
        trend.show();
    }
    return app.exec();
}
