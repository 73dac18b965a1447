// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QPluginLoader>
#include <QString>
#include <QStringList>

class QObject;

// One of the tool's modules, a Qt plugin loaded on first use so that a
// run that does not need it maps none of its libraries. The file is looked
// for beside the program (as in the build tree), then in the tool's
// library folder as an install lays it out under the program's prefix; the
// environment variable, where set, names the one file to take instead.
// Its plugin must offer the interface `iid`, whose version is part of the
// name. Once loaded it stays for the rest of the run; after a failure the
// next call tries anew.
class ModuleLoader
{
public:
    // what: the module's name in messages ("the trend's module").
    ModuleLoader(const char *fileName, const char *environment, const char *what, const char *iid);

    // The files tried, in order.
    QStringList candidates() const;
    // The plugin's instance, or null with the reason in error.
    QObject *instance(QString &error);

private:
    const char *m_fileName;
    const char *m_environment;
    const char *m_what;
    const char *m_iid;
    QPluginLoader m_loader;
};
