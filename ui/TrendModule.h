// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QWidget;
class TrendFeed;

// Finds and loads the trend window's module, a Qt plugin, on first use: beside the
// program (as in the build tree), else in the installed library folder;
// QELVO_TREND_MODULE, where set, names the one file to take instead. The
// module stays loaded for the rest of the run.
class TrendModule
{
public:
    static constexpr const char *FILE_NAME = "qelvo-trend.so";

    // A new trend window, child of `parent`; nullptr where the module cannot
    // be had, with the reason in error.
    static TrendFeed *Create(QWidget *parent, QString &error);
};
