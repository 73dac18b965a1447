// SPDX-License-Identifier: GPL-3.0-or-later

#include "report/StationSettings.h"

#include "session/RegularFile.h"

#include <QSettings>
#include <QSysInfo>

StationSettings StationSettings::load(const QString &filePath)
{
    StationSettings settings;
    settings.station = QSysInfo::machineHostName();
    // Only a regular file goes to QSettings, which would wait on a FIFO;
    // the broker link and the port map say what is wrong with it.
    QString unusable;
    if (!RegularFile::check(filePath, unusable))
        return settings;
    QSettings file(filePath, QSettings::IniFormat);
    // An unquoted comma makes a list of the value.
    const auto text = [&file](const QString &key) {
        const QVariant value = file.value(key);
        return (value.typeId() == QMetaType::QStringList ? value.toStringList().join(QLatin1Char(',')) : value.toString())
            .trimmed();
    };
    if (const QString station = text(QStringLiteral("broker/station")); !station.isEmpty())
        settings.station = station;
    settings.instrument = text(QStringLiteral("station/instrument"));
    settings.technician = text(QStringLiteral("station/technician"));
    return settings;
}
