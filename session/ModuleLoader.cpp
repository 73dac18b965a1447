// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/ModuleLoader.h"

#include "session/ModuleTrust.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

ModuleLoader::ModuleLoader(const char *fileName, const char *environment, const char *what, const char *versionEntry)
    : m_fileName(fileName)
    , m_environment(environment)
    , m_what(what)
    , m_versionEntry(versionEntry)
{
}

QStringList ModuleLoader::candidates() const
{
    const QString chosen = qEnvironmentVariable(m_environment);
    if (!chosen.isEmpty())
        return {chosen};
    const QString name = QLatin1String(m_fileName);
    const QDir programs(QCoreApplication::applicationDirPath());
    QStringList candidates{programs.filePath(name),
                           QDir::cleanPath(programs.filePath(QStringLiteral(QELVO_MODULE_FROM_BIN "/") + name)),
                           QDir(QStringLiteral(QELVO_MODULE_DIR)).filePath(name)};
    candidates.removeDuplicates();
    return candidates;
}

QFunctionPointer ModuleLoader::entry(const char *name, QString &error)
{
    if (m_path.isEmpty()) {
        const QStringList candidates = ModuleLoader::candidates();
        const auto found = std::find_if(candidates.cbegin(), candidates.cend(),
                                        [](const QString &path) { return QFileInfo::exists(path); });
        if (found == candidates.cend()) {
            error = QStringLiteral("no %1").arg(candidates.join(QStringLiteral(" nor ")));
            return nullptr;
        }
        // Judged before the loader reads a byte of it: a FIFO would hold
        // the tool, and a file others can write is not the tool's code.
        const QString absolute = QFileInfo(*found).absoluteFilePath();
        const QString problem = ModuleTrust::problem(absolute);
        if (!problem.isEmpty()) {
            error = problem;
            return nullptr;
        }
        m_library.setFileName(absolute);
        if (!m_library.load()) {
            error = m_library.errorString();
            return nullptr;
        }
        // A module left over from another version would not fit this build.
        using Version = const char *(*)();
        const auto version = reinterpret_cast<Version>(m_library.resolve(m_versionEntry));
        if (!version) {
            error = QStringLiteral("%1 is not %2").arg(*found, QLatin1String(m_what));
            return nullptr;
        }
        if (qstrcmp(version(), QELVO_VERSION) != 0) {
            error = QStringLiteral("%1 is of version %2, the program of %3")
                        .arg(*found, QLatin1String(version()), QLatin1String(QELVO_VERSION));
            return nullptr;
        }
        m_path = *found;
    }
    const QFunctionPointer found = m_library.resolve(name);
    if (!found)
        error = QStringLiteral("%1 is not %2").arg(m_path, QLatin1String(m_what));
    return found;
}
