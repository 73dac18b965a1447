// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "protocol/MeasurementDecoding.h"

class QWidget;

// The trend window as the rest of the tool knows it. The window itself
// lives in a module of its own (qelvo-trend), loaded by TrendModule, so that
// the chart libraries are mapped only in a run that shows the trend.
class TrendFeed
{
public:
    // The window, a child of the main window; it deletes itself on close.
    virtual QWidget *widget() = 0;
    // Takes a decoded reading, stamped with the time it came at.
    virtual void addMeasurement(const Measurement &measurement) = 0;

protected:
    // Deleted as its widget, never through the feed.
    virtual ~TrendFeed() = default;
};
