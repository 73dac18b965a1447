// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "ui/TrendPlugin.h"

#include <QObject>

// The plugin of the qelvo-trend module, which TrendModule loads.
class TrendWindowPlugin : public QObject, public TrendPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QELVO_TREND_PLUGIN_IID)
    Q_INTERFACES(TrendPlugin)

public:
    TrendFeed *create(QWidget *parent) override;
};
