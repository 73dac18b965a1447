// SPDX-License-Identifier: GPL-3.0-or-later

// LD_PRELOAD shim for qelvo-bench-fsync: fsync and fdatasync of anything
// under $QELVO_SLOW_FOLDER sleep QELVO_SLOW_FSYNC_MS (200) first, as on a
// slow network home or USB stick.
#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void slowed(int fd)
{
    const char *folder = std::getenv("QELVO_SLOW_FOLDER");
    if (!folder || !*folder)
        return;
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return;
    target[n] = '\0';
    if (std::strncmp(target, folder, std::strlen(folder)) != 0)
        return;
    const char *ms = std::getenv("QELVO_SLOW_FSYNC_MS");
    const long wait = ms ? std::atol(ms) : 200;
    const timespec pause{wait / 1000, (wait % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}
} // namespace

extern "C" {

int fsync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    slowed(fd);
    return real(fd);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    if (!real)
        real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fdatasync"));
    slowed(fd);
    return real(fd);
}
}
