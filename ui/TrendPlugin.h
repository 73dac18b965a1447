// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtPlugin>

class QWidget;
class TrendFeed;

// What the trend's module offers: new trend windows. The interface's
// version is in its name; a change to TrendFeed or to this class gives it
// a new one.
class TrendPlugin
{
public:
    virtual ~TrendPlugin() = default;
    // A new trend window, a child of parent.
    virtual TrendFeed *create(QWidget *parent) = 0;
};

#define QELVO_TREND_PLUGIN_IID "org.qelvo.TrendPlugin/1.0"
Q_DECLARE_INTERFACE(TrendPlugin, QELVO_TREND_PLUGIN_IID)
