// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the fleet's subscriber saw in its window: messages by topic leaf,
// their sizes, the readings' latency from their own time stamp to receipt,
// and the broker's $SYS counters at the first and last report.
class FleetTally
{
public:
    // A message under the fleet's prefix; receivedUs is the wall clock at
    // receipt in microseconds since the epoch.
    void message(std::string_view topic, std::string_view payload, bool retained, std::int64_t receivedUs);
    // A $SYS counter as the broker reported it; a retained one is an old
    // report, replayed on subscribing, which gives a value but no rate.
    void counter(std::string_view topic, std::string_view payload, bool retained, std::int64_t receivedUs);

    // key=value lines, one a figure, for the benchmark's script.
    std::string summary(double seconds) const;

    // The "time" of a readings payload ("2026-12-25T23:15:02.123Z") in
    // milliseconds since the epoch, or nothing where it has none.
    static std::optional<std::int64_t> readingTimeMs(std::string_view payload);

private:
    struct Leaf
    {
        std::uint64_t count = 0;
        std::uint64_t payloadBytes = 0;
        std::uint64_t topicBytes = 0;
    };
    struct Counter
    {
        std::int64_t firstUs = 0;
        std::int64_t lastUs = 0;
        double first = 0;
        double last = 0;
        bool seen = false;
    };

    std::map<std::string, Leaf, std::less<>> m_leaves;
    std::map<std::string, Counter, std::less<>> m_counters;
    std::vector<double> m_latencyMs;
    std::uint64_t m_retained = 0;
    std::uint64_t m_untimed = 0;
};
