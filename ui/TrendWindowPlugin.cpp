// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendWindowPlugin.h"

#include "ui/TrendWindow.h"

// Builds a new chart window per call, returned as its TrendFeed base.
TrendFeed *TrendWindowPlugin::create(QWidget *parent)
{
    return new TrendWindow(parent);
}
