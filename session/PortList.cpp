// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortList.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

// Gathers the system's serial ports, each with a lasting path where one exists, and lays rows of
// text out in columns. Two paths count as one device when their links resolve to the same existing
// file, and the search for a stable path rests on that test. Nothing is cached, so each call looks
// at the system afresh.
QList<SystemPort> SystemPorts()
{
    QList<SystemPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SystemPort port;
        port.device = info.systemLocation();
        const QString stable = StablePath(port.device);
        // An unchanged path means that no link was found, and the field stays empty.
        if (stable != port.device)
            port.stablePath = stable;
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            port.ids = QStringLiteral("%1:%2")
                           .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                           .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        }
        ports.append(port);
    }
    // The order is by text, so /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(ports.begin(), ports.end(), [](const SystemPort &a, const SystemPort &b) { return a.device < b.device; });
    return ports;
}

bool SameDevice(const QString &a, const QString &b)
{
    const QString target = QFileInfo(a).canonicalFilePath();
    // A path that does not exist resolves to an empty string; without the first test two missing
    // devices would count as the same.
    return !target.isEmpty() && target == QFileInfo(b).canonicalFilePath();
}

QString StablePath(const QString &path, const QString &byIdDirectory)
{
    const QDir directory(byIdDirectory);
    if (QFileInfo(path).absolutePath() == directory.absolutePath())
        return path;
    // System is needed because the links lead to device nodes, not regular files. Sorting by name
    // settles which link wins when several lead to one device.
    for (const QFileInfo &entry : directory.entryInfoList(QDir::Files | QDir::System, QDir::Name)) {
        if (SameDevice(entry.absoluteFilePath(), path))
            return entry.absoluteFilePath();
    }
    return path;
}

QStringList AlignColumns(const QList<QStringList> &rows)
{
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            // The width starts at 1 to leave room for the "-" of an empty cell.
            if (widths.size() <= i)
                widths.append(1);
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString cell = row[i].isEmpty() ? QStringLiteral("-") : row[i];
            line += i + 1 < row.size() ? cell.leftJustified(widths[i] + 2) : cell;
        }
        lines.append(line.trimmed());
    }
    return lines;
}
