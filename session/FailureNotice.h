// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// A file written on every reply that cannot be written fails on every
// reply: it says so once, on standard error, when it starts failing, and
// again only after a write has succeeded in between.
class FailureNotice
{
public:
    // Whether the write went through; on failure, what line to print.
    void report(bool written, const QString &line);

private:
    bool m_failing = false;
};
