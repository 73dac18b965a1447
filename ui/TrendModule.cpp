// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendModule.h"

#include "session/ModuleLoader.h"
#include "ui/TrendPlugin.h"

namespace {
// A static local, so the loader is built at the first Create and the same one serves later calls.
ModuleLoader &loader()
{
    static ModuleLoader module(TrendModule::FILE_NAME, "QELVO_TREND_MODULE", "the trend's module",
                               QELVO_TREND_PLUGIN_IID);
    return module;
}
} // namespace

TrendFeed *TrendModule::Create(QWidget *parent, QString &error)
{
    // The cast gives null for a null instance as well as for one without the TrendPlugin
    // interface.
    auto *plugin = qobject_cast<TrendPlugin *>(loader().instance(error));
    return plugin ? plugin->create(parent) : nullptr;
}
