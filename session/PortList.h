// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The serial ports the system reports, for the port listing.
struct SystemPort
{
    QString device; // /dev/ttyUSB0
    QString stablePath; // /dev/serial/by-id/..., or empty
    QString description;
    QString manufacturer;
    QString serialNumber;
    QString ids; // vendor:product in hex, or empty
};

QList<SystemPort> SystemPorts();

// The entry of byIdDirectory that leads to the same device as path, so
// that a mapping survives the adapter moving to another socket; path
// itself when it is in that directory already or no entry leads there.
QString StablePath(const QString &path, const QString &byIdDirectory = QStringLiteral("/dev/serial/by-id"));

// Whether two paths name the same device, symbolic links followed.
bool SameDevice(const QString &a, const QString &b);

// Rows of cells as lines, each column as wide as its widest cell on a
// terminal, two spaces apart; an empty cell shows as "-".
QStringList AlignColumns(const QList<QStringList> &rows);
qsizetype DisplayWidth(const QString &text);
