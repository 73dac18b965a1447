// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLibrary>
#include <QString>
#include <QStringList>

// One of the tool's modules, loaded on first use so that a run that does
// not need it maps none of its libraries: looked for beside the program
// (as in the build tree), under the program's folder as an install lays it
// out, then in the installed library folder; the environment variable, where
// set, names the one file to take instead. It must be of the program's own
// version. Once loaded it stays for the rest of the run; after a failure
// the next call tries anew.
class ModuleLoader
{
public:
    // what: the module's name in messages ("the trend's module").
    ModuleLoader(const char *fileName, const char *environment, const char *what, const char *versionEntry);

    // The files tried, in order.
    QStringList candidates() const;
    // The module's entry point `name`, or null with the reason in error.
    QFunctionPointer entry(const char *name, QString &error);

private:
    const char *m_fileName;
    const char *m_environment;
    const char *m_what;
    const char *m_versionEntry;
    QLibrary m_library;
    QString m_path; // the module found, once it fits
};
