// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/MosquittoPlugin.h"

#include "broker/MosquittoClient.h"

// Hands out a new client and keeps no pointer to it.
BrokerClient *MosquittoPlugin::create()
{
    return new MosquittoClient;
}
