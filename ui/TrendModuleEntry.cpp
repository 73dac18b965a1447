// SPDX-License-Identifier: GPL-3.0-or-later

// The entry points of the qelvo-trend module, which TrendModule resolves.
#include "ui/TrendWindow.h"

extern "C" Q_DECL_EXPORT const char *qelvo_trend_version()
{
    return QELVO_VERSION;
}

extern "C" Q_DECL_EXPORT TrendFeed *qelvo_trend_create(QWidget *parent)
{
    return new TrendWindow(parent);
}
