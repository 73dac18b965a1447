// SPDX-License-Identifier: GPL-3.0-or-later

#include "FleetTally.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
// Adds up a subscriber's messages and derives the benchmark's figures from them. message() counts
// the fleet's traffic by the last part of the topic and takes a latency from each readings payload
// whose time stamp readingTimeMs() can parse, while counter() keeps the first and last live value
// of each broker counter. Both only accumulate; summary() works out means, rates and quantiles at
// the end and changes nothing.
bool digits(std::string_view text, std::size_t at, std::size_t count, int &value)
{
    if (at + count > text.size())
        return false;
    // On failure value may hold the digits read so far, so it counts only when the result is true.
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The value at fraction q of sorted samples, the nearest rank.
double quantile(const std::vector<double> &sorted, double q)
{
    if (sorted.empty())
        return NAN;
    // Ranks count from 1: five samples at q 0.5 give ceil(2.5) = 3, so index 2, the middle one;
    // four give rank 2, the lower of the middle two.
    const auto rank = static_cast<std::size_t>(std::ceil(q * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size() - 1, rank == 0 ? 0 : rank - 1)];
}

// The part after the last slash, so "a/b/readings" gives "readings"; a topic without a slash is
// its own leaf.
std::string_view leafOf(std::string_view topic)
{
    const std::size_t slash = topic.rfind('/');
    return slash == std::string_view::npos ? topic : topic.substr(slash + 1);
}
} // namespace

std::optional<std::int64_t> FleetTally::readingTimeMs(std::string_view payload)
{
    constexpr std::string_view key = "\"time\":\"";
    // A plain text search, not a JSON parse: the key must stand exactly so, without a space after
    // the colon, and its first occurrence is taken.
    const std::size_t at = payload.find(key);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view text = payload.substr(at + key.size());
    // yyyy-MM-ddTHH:mm:ss.zzzZ
    int year, month, day, hour, minute, second, ms;
    // The length is tested first, so that the fixed positions after it exist. Whatever follows the
    // Z, as the rest of the payload does, is ignored.
    if (text.size() < 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text[19] != '.' || text[23] != 'Z' || !digits(text, 0, 4, year)
        || !digits(text, 5, 2, month) || !digits(text, 8, 2, day) || !digits(text, 11, 2, hour)
        || !digits(text, 14, 2, minute) || !digits(text, 17, 2, second) || !digits(text, 20, 3, ms))
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0. timegm reads the parts as UTC, as the Z
    // demands, where mktime would apply the local time zone.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&parts)) * 1000 + ms;
}

void FleetTally::message(std::string_view topic, std::string_view payload, bool retained, std::int64_t receivedUs)
{
    // Retained messages are the broker's memory, replayed on subscribing,
    // not traffic of the window.
    if (retained) {
        ++m_retained;
        return;
    }
    const std::string_view leaf = leafOf(topic);
    // The map's std::less<> lets it be searched by string_view, so a key string is built only for
    // a leaf's first message.
    auto found = m_leaves.find(leaf);
    if (found == m_leaves.end())
        found = m_leaves.emplace(std::string(leaf), Leaf{}).first;
    ++found->second.count;
    found->second.payloadBytes += payload.size();
    found->second.topicBytes += topic.size();
    if (leaf != "readings")
        return;
    // Compared in microseconds and kept in milliseconds: sent at 1500 ms and received at 1500250
    // us gives 0.25 ms. Both are wall clock times, so a sender whose clock runs ahead can give a
    // negative latency.
    if (const std::optional<std::int64_t> sent = readingTimeMs(payload))
        m_latencyMs.push_back(static_cast<double>(receivedUs - *sent * 1000) / 1000.0);
    else
        ++m_untimed;
}

void FleetTally::counter(std::string_view topic, std::string_view payload, bool retained, std::int64_t receivedUs)
{
    // strtod needs a terminated string, which a string_view does not promise, hence the copy. Text
    // that is no number counts as 0.
    const double value = std::strtod(std::string(payload).c_str(), nullptr);
    auto found = m_counters.find(topic);
    if (found == m_counters.end())
        found = m_counters.emplace(std::string(topic), Counter{}).first;
    Counter &c = found->second;
    if (retained) {
        // A replayed value stands in as the last one until a live report comes; seen stays false,
        // so it never starts a rate.
        if (!c.seen)
            c.last = value;
        return;
    }
    if (!c.seen) {
        c.first = value;
        c.firstUs = receivedUs;
        c.seen = true;
    }
    c.last = value;
    c.lastUs = receivedUs;
}

std::string FleetTally::summary(double seconds) const
{
    std::string out;
    char line[256];
    const auto put = [&](const char *key, double value, const char *format = "%.1f") {
        std::snprintf(line, sizeof line, "%s=", key);
        out += line;
        std::snprintf(line, sizeof line, format, value);
        out += line;
        out += '\n';
    };
    std::uint64_t all = 0, payload = 0, topic = 0;
    for (const auto &[name, leaf] : m_leaves) {
        all += leaf.count;
        payload += leaf.payloadBytes;
        topic += leaf.topicBytes;
        const std::string prefix = "leaf_" + name;
        put((prefix + "_count").c_str(), static_cast<double>(leaf.count), "%.0f");
        // seconds must be above 0. The count needs no such check, since a leaf is entered only
        // when a message is counted.
        put((prefix + "_per_second").c_str(), static_cast<double>(leaf.count) / seconds);
        put((prefix + "_payload_bytes").c_str(), static_cast<double>(leaf.payloadBytes) / static_cast<double>(leaf.count));
        put((prefix + "_topic_bytes").c_str(), static_cast<double>(leaf.topicBytes) / static_cast<double>(leaf.count));
    }
    put("seconds", seconds, "%.2f");
    put("messages", static_cast<double>(all), "%.0f");
    put("messages_per_second", static_cast<double>(all) / seconds);
    put("payload_bytes_mean", all ? static_cast<double>(payload) / static_cast<double>(all) : 0);
    put("topic_bytes_mean", all ? static_cast<double>(topic) / static_cast<double>(all) : 0);
    put("retained_skipped", static_cast<double>(m_retained), "%.0f");
    put("readings_untimed", static_cast<double>(m_untimed), "%.0f");

    // Sorted as a copy, because the method is const and the quantiles need ascending order.
    std::vector<double> sorted = m_latencyMs;
    std::sort(sorted.begin(), sorted.end());
    put("latency_samples", static_cast<double>(sorted.size()), "%.0f");
    put("latency_median_ms", quantile(sorted, 0.5), "%.2f");
    put("latency_p99_ms", quantile(sorted, 0.99), "%.2f");
    put("latency_max_ms", sorted.empty() ? NAN : sorted.back(), "%.2f");

    // $SYS counters as rates between their first and last report.
    for (const auto &[name, c] : m_counters) {
        // "$SYS/broker/bytes/sent" becomes "sys_broker_bytes_sent". The topic must contain a
        // slash, or substr throws.
        std::string key = "sys" + name.substr(name.find('/'));
        std::replace(key.begin(), key.end(), '/', '_');
        // From 100 to 150 over 10 s gives 5 per second. A single live report leaves the span at 0
        // and its rate at NAN.
        const double span = static_cast<double>(c.lastUs - c.firstUs) / 1e6;
        put((key + "_last").c_str(), c.last, "%.0f");
        // The broker reports a counter only when it has changed: one that
        // was only replayed stood still over the window.
        put((key + "_per_second").c_str(), span > 0 ? (c.last - c.first) / span : c.seen ? NAN : 0);
    }
    return out;
}
