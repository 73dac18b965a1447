// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// qelvo.broker: the link to the broker, on from info up like the others.
Q_DECLARE_LOGGING_CATEGORY(lcBroker)
