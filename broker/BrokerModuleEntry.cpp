// SPDX-License-Identifier: GPL-3.0-or-later

// The entry points of the qelvo-broker module, which BrokerModule resolves.
#include "broker/MosquittoClient.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT const char *qelvo_broker_version()
{
    return QELVO_VERSION;
}

extern "C" Q_DECL_EXPORT BrokerClient *qelvo_broker_create()
{
    return new MosquittoClient;
}
