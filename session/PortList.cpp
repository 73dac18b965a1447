// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortList.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

// Gathers the system's serial ports for a listing and lays out rows of text in terminal columns.
// SystemPorts fills one entry per reported port and asks StablePath for its lasting name, which
// relies on SameDevice to follow links. AlignColumns works apart from these and measures its cells
// with DisplayWidth.
QList<SystemPort> SystemPorts()
{
    QList<SystemPort> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SystemPort port;
        port.device = info.systemLocation();
        // StablePath hands back its argument when it finds no entry, so an equal result leaves
        // stablePath empty.
        const QString stable = StablePath(port.device);
        if (stable != port.device)
            port.stablePath = stable;
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.serialNumber = info.serialNumber();
        // Both numbers are needed for a pair; each is padded to four digits, so 0x403 and 0x6001
        // give "0403:6001".
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            port.ids = QStringLiteral("%1:%2")
                           .arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                           .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        }
        ports.append(port);
    }
    // Plain text order: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(ports.begin(), ports.end(), [](const SystemPort &a, const SystemPort &b) { return a.device < b.device; });
    return ports;
}

bool SameDevice(const QString &a, const QString &b)
{
    const QString target = QFileInfo(a).canonicalFilePath();
    // canonicalFilePath() is empty for a path that does not exist; without the first test two
    // missing paths would count as the same device.
    return !target.isEmpty() && target == QFileInfo(b).canonicalFilePath();
}

QString StablePath(const QString &path, const QString &byIdDirectory)
{
    const QDir directory(byIdDirectory);
    if (QFileInfo(path).absolutePath() == directory.absolutePath())
        return path;
    // QDir::System lets links to device nodes through, which QDir::Files alone leaves out. With
    // several matching entries the first by name wins.
    for (const QFileInfo &entry : directory.entryInfoList(QDir::Files | QDir::System, QDir::Name)) {
        if (SameDevice(entry.absoluteFilePath(), path))
            return entry.absoluteFilePath();
    }
    return path;
}

// The columns a text takes on a terminal: East Asian wide characters
// (Chinese among them) take two.
qsizetype DisplayWidth(const QString &text)
{
    qsizetype width = 0;
    // Whole code points are needed here, as a character above 0xFFFF is two units in a QString.
    for (const char32_t c : text.toUcs4()) {
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
            || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
            || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

QStringList AlignColumns(const QList<QStringList> &rows)
{
    const auto shown = [](const QString &cell) { return cell.isEmpty() ? QStringLiteral("-") : cell; };
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Rows may differ in length; a column is added when the first row reaches it.
            if (widths.size() <= i)
                widths.append(1);
            widths[i] = std::max(widths[i], DisplayWidth(shown(row[i])));
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString cell = shown(row[i]);
            line += cell;
            // The last cell gets no padding, so lines have no filler at the end. Elsewhere a "-"
            // in a column 5 wide is followed by 5 - 1 + 2 = 6 spaces.
            if (i + 1 < row.size())
                line += QString(widths[i] - DisplayWidth(cell) + 2, QLatin1Char(' '));
        }
        lines.append(line);
    }
    return lines;
}
