// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerModule.h"

#include "broker/BrokerClient.h"
#include "session/ModuleLoader.h"

namespace {
// Reaches the broker client's module through one shared loader, built on first use. Candidates()
// lists its files, and Create() calls its entry point and takes ownership of the new client.
ModuleLoader &loader()
{
    static ModuleLoader module(BrokerModule::FILE_NAME, "QELVO_BROKER_MODULE", "the broker client's module",
                               BROKER_VERSION_ENTRY);
    return module;
}
} // namespace

QStringList BrokerModule::Candidates()
{
    return loader().candidates();
}

std::unique_ptr<BrokerClient> BrokerModule::Create(QString &error)
{
    // Without the entry point the result is a null client.
    const auto create = reinterpret_cast<BrokerCreate>(loader().entry(BROKER_CREATE_ENTRY, error));
    return std::unique_ptr<BrokerClient>(create ? create() : nullptr);
}
