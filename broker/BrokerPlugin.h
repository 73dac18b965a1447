// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtPlugin>

class BrokerClient;

// What the broker client's module offers: new clients. The interface's
// version is in its name; a change to BrokerClient or to this class gives
// it a new one.
class BrokerPlugin
{
public:
    virtual ~BrokerPlugin() = default;
    // A new client, owned by the caller.
    virtual BrokerClient *create() = 0;
};

#define QELVO_BROKER_PLUGIN_IID "org.qelvo.BrokerPlugin/1.0"
Q_DECLARE_INTERFACE(BrokerPlugin, QELVO_BROKER_PLUGIN_IID)
