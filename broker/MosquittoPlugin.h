// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "broker/BrokerPlugin.h"

#include <QObject>

// The plugin of the qelvo-broker module, which BrokerModule loads.
class MosquittoPlugin : public QObject, public BrokerPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QELVO_BROKER_PLUGIN_IID)
    Q_INTERFACES(BrokerPlugin)

public:
    BrokerClient *create() override;
};
