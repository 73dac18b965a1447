// SPDX-License-Identifier: GPL-3.0-or-later

#include "broker/BrokerLogging.h"

// Defines the lcBroker category, whose debug messages are off by default.
Q_LOGGING_CATEGORY(lcBroker, "qelvo.broker", QtInfoMsg)
