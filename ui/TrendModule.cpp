// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendModule.h"

#include "ui/TrendFeed.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>

QStringList TrendModule::Candidates()
{
    const QString chosen = qEnvironmentVariable("QELVO_TREND_MODULE");
    if (!chosen.isEmpty())
        return {chosen};
    const QString name = QLatin1String(FILE_NAME);
    const QDir programs(QCoreApplication::applicationDirPath());
    QStringList candidates{programs.filePath(name),
                           QDir::cleanPath(programs.filePath(QStringLiteral(QELVO_TREND_MODULE_FROM_BIN "/") + name)),
                           QDir(QStringLiteral(QELVO_TREND_MODULE_DIR)).filePath(name)};
    candidates.removeDuplicates();
    return candidates;
}

namespace {
TrendCreate load(QString &error)
{
    // Loaded once and kept; after a failure the next call tries anew.
    static QLibrary library;
    static TrendCreate create = nullptr;
    if (create)
        return create;
    const QStringList candidates = TrendModule::Candidates();
    const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                    [](const QString &path) { return QFileInfo::exists(path); });
    if (found == candidates.cend()) {
        error = QStringLiteral("no %1").arg(candidates.join(QStringLiteral(" nor ")));
        return nullptr;
    }
    library.setFileName(*found);
    if (!library.load()) {
        error = library.errorString();
        return nullptr;
    }
    // A module left over from another version would not fit this build.
    const auto version = reinterpret_cast<TrendVersion>(library.resolve(TREND_VERSION_ENTRY));
    const auto entry = reinterpret_cast<TrendCreate>(library.resolve(TREND_CREATE_ENTRY));
    if (!version || !entry) {
        error = QStringLiteral("%1 is not the trend's module").arg(*found);
        return nullptr;
    }
    if (qstrcmp(version(), QELVO_VERSION) != 0) {
        error = QStringLiteral("%1 is of version %2, the program of %3")
                    .arg(*found, QLatin1String(version()), QLatin1String(QELVO_VERSION));
        return nullptr;
    }
    create = entry;
    return create;
}
} // namespace

TrendFeed *TrendModule::Create(QWidget *parent, QString &error)
{
    const TrendCreate create = load(error);
    return create ? create(parent) : nullptr;
}
