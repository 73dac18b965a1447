// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

// A file the tool writes lines to while it runs, on the system's own calls
// so that nothing ever blocks the one thread: opened without blocking,
// written with one write of a whole line, and on failure the system's
// reason. A regular file that took only part of a line is cut back to
// where the line began, so that every line in it is whole. A FIFO (a live
// viewer) or a terminal may take what a regular file takes, unless the
// file is opened as regular only; a full pipe or a reader that left is a
// failing write like any other.
class AppendFile
{
public:
    enum Mode {
        Append = 0,
        Truncate = 1, // a regular file is emptied at open
        RegularOnly = 2, // anything but a regular file (or a symlink to one) is refused
        Readable = 4, // also opened for reading, for readFirstLine
    };

    explicit AppendFile(const QString &path);
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_fd >= 0; }
    bool isRegular() const { return m_regular; }
    // Whether open made the file.
    bool created() const { return m_created; }
    // Never blocks. False with "PATH: reason" in error; a FIFO that no one
    // reads yet fails with noReader() true.
    bool open(int mode, QString &error);
    bool noReader() const { return m_noReader; }
    void close();

    // The size of a regular file now; 0 for anything else.
    qint64 size() const;
    // The first line of a regular file without its line break, at most
    // limit bytes of it.
    QByteArray readFirstLine(qsizetype limit) const;
    // At most length bytes of a regular file from offset.
    QByteArray readAt(qint64 offset, qsizetype length) const;
    // A regular file cut back to size; false with the reason in error.
    bool truncate(qint64 size, QString &error);
    // Held against other tools writing the same file, until unlock.
    void lock();
    void unlock();

    // All of data or, in a regular file, none of it. What a FIFO did not
    // take of a line goes first at the next write, so that a viewer only
    // ever sees whole lines.
    bool write(const QByteArray &data, QString &error);
    // On disk; nothing to do for a FIFO or a terminal. The folder entry of
    // a new file is a second sync, of its folder: with withFolder, or
    // later by syncFolderOf.
    bool sync(QString &error, bool withFolder = true);
    static bool syncFolderOf(const QString &path, QString &error);

private:
    QString reason(int number) const;

    QString m_path;
    int m_fd = -1;
    bool m_regular = false;
    bool m_created = false;
    bool m_noReader = false;
    bool m_locked = false;
    QByteArray m_rest; // of a line a FIFO took only part of
};
