// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/ReleaseOnExit.h"

#include <cstdlib>
#include <map>

namespace {
std::map<const void *, std::function<void()>> &held()
{
    static std::map<const void *, std::function<void()>> releases;
    return releases;
}

void releaseHeld()
{
    // A release forgets its owner: take them out first.
    auto releases = std::move(held());
    held().clear();
    for (auto &[owner, release] : releases)
        release();
}
} // namespace

void ReleaseOnExit(const void *owner, std::function<void()> release)
{
    // Registered after the map is made, so run before it goes.
    static const bool registered = (held(), std::atexit(releaseHeld) == 0);
    static_cast<void>(registered);
    held()[owner] = std::move(release);
}

void ForgetOnExit(const void *owner)
{
    held().erase(owner);
}
