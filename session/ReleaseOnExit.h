// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

// What must not outlive the process even when it ends through exit(),
// which runs no destructor: Qt's X platform ends the window that way when
// its display goes. An owner names what it holds while it holds it (a
// port's lock file, the identification socket) and forgets it once it has
// let go; what is still held at exit is let go then.
void ReleaseOnExit(const void *owner, std::function<void()> release);
void ForgetOnExit(const void *owner);
