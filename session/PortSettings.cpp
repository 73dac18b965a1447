// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/PortSettings.h"

#include "session/PortMap.h"
#include "session/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>

#include <sys/stat.h>

namespace {
const QString GROUP = QStringLiteral("ports");

// QSettings passes over a line of the section that has no '=' without a
// word; someone who wrote it by hand is told.
QStringList linesWithoutValue(const QString &filePath)
{
    QStringList lines;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    bool inSection = false;
    int number = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        ++number;
        if (line.startsWith(QLatin1Char('[')))
            inSection = line == QLatin1Char('[') + GROUP + QLatin1Char(']');
        else if (inSection && !line.isEmpty() && !line.startsWith(QLatin1Char(';')) && !line.startsWith(QLatin1Char('#'))
                 && !line.contains(QLatin1Char('=')))
            lines << QStringLiteral("%1, line %2: '%3' is not COMn=PATH; it is skipped").arg(filePath).arg(number).arg(line);
    }
    return lines;
}

// QSettings opens the file to read it, and a FIFO there holds the thread
// until someone writes to it: only a regular file (or a link to one) is
// read or written, and a missing one is made.
bool isUsable(const QString &filePath)
{
    QString error;
    bool missing = false;
    return RegularFile::check(filePath, error, &missing) || missing;
}
} // namespace

PortSettings::PortSettings(const QString &filePath)
    : m_filePath(filePath)
{
}

QString PortSettings::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/qelvo/qelvo.conf");
}

PortSettings::Mappings PortSettings::load(QStringList &warnings) const
{
    Mappings mappings;
    if (!isUsable(m_filePath)) {
        warnings << QStringLiteral("the settings file %1 is not a regular file; its port mappings are not used")
                        .arg(m_filePath);
        return mappings;
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.beginGroup(GROUP);
    const QStringList keys = settings.childKeys();
    if (settings.status() == QSettings::AccessError) {
        warnings << QStringLiteral("cannot read the settings file %1; its port mappings are not used").arg(m_filePath);
        return mappings;
    }
    if (settings.status() == QSettings::FormatError)
        warnings << QStringLiteral("%1 has lines that are not settings; they are skipped").arg(m_filePath);
    else
        warnings << linesWithoutValue(m_filePath);
    for (const QString &key : keys) {
        // An unquoted comma makes a list of the value: the path had one.
        const QVariant value = key.isEmpty() ? QVariant() : settings.value(key);
        const QString path = value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(','))
                                                                      : value.toString();
        QString name;
        QString device;
        QString error;
        if (!PortMap::parseMapping(key + QLatin1Char('=') + path, name, device, error)) {
            warnings << QStringLiteral("%1: %2; the entry is skipped").arg(m_filePath, error);
            continue;
        }
#ifndef Q_OS_WIN
        // The file is read from wherever the tool starts: only a full path
        // means the same device every time.
        if (!QDir::isAbsolutePath(device)) {
            warnings << QStringLiteral("%1: %2=%3 is not a full path; the entry is skipped").arg(m_filePath, key, device);
            continue;
        }
#endif
        mappings.append({name, device});
    }
    return mappings;
}

bool PortSettings::save(const Mappings &mappings, QString &error) const
{
    if (!isUsable(m_filePath)) {
        error = QStringLiteral("cannot write the settings file %1: it is not a regular file").arg(m_filePath);
        return false;
    }
    QSettings settings(m_filePath, QSettings::IniFormat);
    settings.beginGroup(GROUP);
    const QStringList keys = settings.childKeys();
    for (const auto &[name, path] : mappings) {
        // An entry written by hand as com2 is the same name.
        for (const QString &key : keys) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                settings.remove(key);
        }
        settings.setValue(name, path);
    }
    settings.endGroup();
    settings.sync();
    if (settings.status() == QSettings::AccessError) {
        error = QStringLiteral("cannot write the settings file %1").arg(m_filePath);
        return false;
    }
    return true;
}
