// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <memory>

class BrokerClient;

// Finds and loads the MQTT client's module (qelvo-broker) on first use, as
// TrendModule does the trend's: only a run with a broker maps the client
// and TLS libraries. QELVO_BROKER_MODULE, where set, names the one file
// to take instead. The module stays loaded for the rest of the run.
class BrokerModule
{
public:
    static constexpr const char *FILE_NAME = "qelvo-broker.so";

    // A new client; null where the module cannot be had, with the reason
    // in error.
    static std::unique_ptr<BrokerClient> Create(QString &error);
};
