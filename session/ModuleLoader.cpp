// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/ModuleLoader.h"

#include "session/ModuleTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>

ModuleLoader::ModuleLoader(const char *fileName, const char *environment, const char *what, const char *iid)
    : m_fileName(fileName)
    , m_environment(environment)
    , m_what(what)
    , m_iid(iid)
{
}

QStringList ModuleLoader::candidates() const
{
    const QString chosen = qEnvironmentVariable(m_environment);
    if (!chosen.isEmpty())
        return {QFileInfo(chosen).absoluteFilePath()};
    const QString name = QLatin1String(m_fileName);
    const QDir programs(QCoreApplication::applicationDirPath());
    QStringList candidates{programs.filePath(name),
                           QDir::cleanPath(programs.filePath(QStringLiteral(QELVO_MODULE_FROM_BIN "/") + name))};
    candidates.removeDuplicates();
    return candidates;
}

QObject *ModuleLoader::instance(QString &error)
{
    if (!m_loader.isLoaded()) {
        const QStringList candidates = ModuleLoader::candidates();
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [](const QString &path) { return QFileInfo::exists(path); });
        if (found == candidates.cend()) {
            error = QStringLiteral("no %1").arg(candidates.join(QStringLiteral(" nor ")));
            return nullptr;
        }
        // Judged before the loader reads a byte of it, on its absolute path:
        // a FIFO would hold the tool, and a file others can write is not
        // the tool's code.
        const QString absolute = QFileInfo(*found).absoluteFilePath();
        if (const QString problem = ModuleTrust::problem(absolute); !problem.isEmpty()) {
            error = problem;
            return nullptr;
        }
        m_loader.setFileName(absolute);
        // A module of another interface version would not fit this build;
        // its plugin data says so without loading it.
        const QString iid = m_loader.metaData().value(QLatin1String("IID")).toString();
        if (!iid.isEmpty() && iid != QLatin1String(m_iid)) {
            error = QStringLiteral("%1 offers %2, not %3 (%4)").arg(*found, iid, QLatin1String(m_what), QLatin1String(m_iid));
            return nullptr;
        }
        if (!m_loader.load()) {
            error = m_loader.errorString();
            return nullptr;
        }
    }
    QObject *plugin = m_loader.instance();
    if (!plugin)
        error = m_loader.errorString();
    return plugin;
}
