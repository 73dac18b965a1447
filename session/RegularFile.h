// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A file the tool opens by a name a user can point anywhere (the journal,
// the cursor, the settings, the TLS files, the modules): opened without
// blocking and without taking a terminal, and used only when it is a
// regular file (or a link to one), so that a FIFO, a device or a folder
// put there costs one line instead of a tool that hangs. Errors read
// "PATH: reason", as AppendFile's do.
namespace RegularFile {
// What an open came to: the descriptor (blocking again, close-on-exec), or
// -1 with the reason; missing is a name that leads nowhere at all, not
// even to a dangling link, which callers may take as "none yet".
struct Opened
{
    int fd = -1;
    bool missing = false;
    QString error;
};
Opened open(const QString &path);
// Whether the file at path is one the tool may hand on by name (to the
// TLS library, the module loader, QSettings): opened as above and closed.
bool check(const QString &path, QString &error, bool *missing = nullptr);
// The whole file, or nothing with error set when it is not a regular file
// or holds more than limit bytes.
std::optional<QByteArray> read(const QString &path, qint64 limit, QString &error, bool *missing = nullptr);
} // namespace RegularFile
