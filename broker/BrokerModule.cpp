// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerModule.h"

#include "broker/BrokerClient.h"
#include "broker/BrokerPlugin.h"
#include "session/ModuleLoader.h"

namespace {
ModuleLoader &loader()
{
    // Static in the function, so the loader is built on the first Create() and shared by later
    // calls.
    static ModuleLoader module(BrokerModule::FILE_NAME, "QELVO_BROKER_MODULE", "the broker client's module",
                               QELVO_BROKER_PLUGIN_IID);
    return module;
}
} // namespace

std::unique_ptr<BrokerClient> BrokerModule::Create(QString &error)
{
    // qobject_cast gives null for a null instance or one without the BrokerPlugin interface.
    auto *plugin = qobject_cast<BrokerPlugin *>(loader().instance(error));
    return std::unique_ptr<BrokerClient>(plugin ? plugin->create() : nullptr);
}
