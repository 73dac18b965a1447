// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The port mappings remembered in the user's settings file, section
// [ports], one COMn=PATH entry per name.
class PortSettings
{
public:
    using Mappings = QList<QPair<QString, QString>>; // COMn, device path

    explicit PortSettings(const QString &filePath = defaultFilePath());

    // $XDG_CONFIG_HOME/qelvo/qelvo.conf
    static QString defaultFilePath();
    QString filePath() const { return m_filePath; }

    // The usable entries. An entry that cannot be used, or a file that
    // cannot be read, costs one line in warnings and nothing else.
    Mappings load(QStringList &warnings) const;
    // Stores the mappings, each replacing an entry of the same name; the
    // other entries stay. False, with the reason in error, when the file
    // cannot be written.
    bool save(const Mappings &mappings, QString &error) const;

private:
    QString m_filePath;
};
