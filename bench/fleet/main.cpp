// SPDX-License-Identifier: GPL-3.0-or-later

// qelvo-fleet-sub: subscribes to PREFIX/# and the broker's $SYS counters
// for SECONDS from its subscription, then prints what it counted as
// key=value lines (see FleetTally).

#include "FleetTally.h"

#include <mosquitto.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
// Listens to an MQTT broker for a set time and prints the tally. Everything runs on one thread:
// main() calls mosquitto_loop(), which runs the callbacks, and they share this struct through the
// data pointer without locks. onConnect asks for the subscriptions, the first acknowledgement in
// onSubscribe opens the window, and onMessage passes what comes after it to the tally. The summary
// is printed only if the window opened and nothing failed.
struct Subscriber
{
    FleetTally tally;
    std::string prefix = "qelvo";
    bool subscribed = false;
    // Set together with subscribed and meaningless before it. The steady clock keeps the window's
    // length free of changes to the wall clock.
    std::chrono::steady_clock::time_point start;
    bool failed = false;
};

// The wall clock, since the latency is measured against the time stamps that the senders put into
// their readings.
std::int64_t wallUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The counters that tell the broker's own traffic: every packet, the
// publishes alone, bytes, and what it dropped.
constexpr const char *SYS_TOPICS[] = {
    "$SYS/broker/messages/received",        "$SYS/broker/messages/sent",
    "$SYS/broker/publish/messages/received", "$SYS/broker/publish/messages/sent",
    "$SYS/broker/publish/messages/dropped",  "$SYS/broker/bytes/received",
    "$SYS/broker/bytes/sent",                "$SYS/broker/clients/connected",
};

void onConnect(mosquitto *mosq, void *data, int rc)
{
    auto *sub = static_cast<Subscriber *>(data);
    if (rc != 0) {
        std::fprintf(stderr, "qelvo-fleet-sub: connection refused (%s)\n", mosquitto_connack_string(rc));
        // A callback cannot end the loop itself; main() tests this flag before each turn.
        sub->failed = true;
        return;
    }
    const std::string all = sub->prefix + "/#";
    mosquitto_subscribe(mosq, nullptr, all.c_str(), 0);
    for (const char *topic : SYS_TOPICS)
        mosquitto_subscribe(mosq, nullptr, topic, 0);
}

void onSubscribe(mosquitto *, void *data, int, int, const int *)
{
    auto *sub = static_cast<Subscriber *>(data);
    // Nine subscriptions bring nine acknowledgements; only the first starts the window.
    if (!sub->subscribed) {
        sub->subscribed = true;
        sub->start = std::chrono::steady_clock::now();
    }
}

void onMessage(mosquitto *, void *data, const mosquitto_message *message)
{
    auto *sub = static_cast<Subscriber *>(data);
    // Read before any other work, so that the tally's own time does not add to the latency.
    const std::int64_t now = wallUs();
    if (!sub->subscribed)
        return;
    const std::string_view topic(message->topic);
    // The payload has a length but no promised terminator. Both views point into the library's
    // message, which it frees after the callback, so the tally must copy what it keeps.
    const std::string_view payload(static_cast<const char *>(message->payload),
                                   static_cast<std::size_t>(message->payloadlen));
    if (topic.starts_with("$SYS/"))
        sub->tally.counter(topic, payload, message->retain, now);
    else
        sub->tally.message(topic, payload, message->retain, now);
}

int usage()
{
    std::fputs("usage: qelvo-fleet-sub --port PORT [--host HOST] [--prefix PREFIX] [--seconds SECONDS]\n", stderr);
    return 2;
}
} // namespace

int main(int argc, char **argv)
{
    Subscriber sub;
    std::string host = "127.0.0.1";
    int port = 0;
    double seconds = 60;
    // Options are read in pairs; the bound keeps argv[i + 1] within the arguments, and an option
    // left without a value is caught by the argc test below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view option(argv[i]);
        if (option == "--port")
            port = std::atoi(argv[i + 1]);
        else if (option == "--host")
            host = argv[i + 1];
        else if (option == "--prefix")
            sub.prefix = argv[i + 1];
        else if (option == "--seconds")
            seconds = std::atof(argv[i + 1]);
        else
            return usage();
    }
    // The program name plus whole pairs makes argc odd. A missing or non-numeric port is 0 here,
    // and the negated comparison turns away NaN as well.
    if (port <= 0 || port > 65535 || argc % 2 == 0 || !(seconds > 0))
        return usage();

    mosquitto_lib_init();
    mosquitto *mosq = mosquitto_new("qelvo-fleet-sub", true, &sub);
    if (!mosq) {
        std::perror("qelvo-fleet-sub: mosquitto_new");
        return 1;
    }
    mosquitto_connect_callback_set(mosq, onConnect);
    mosquitto_subscribe_callback_set(mosq, onSubscribe);
    mosquitto_message_callback_set(mosq, onMessage);
    if (const int rc = mosquitto_connect(mosq, host.c_str(), port, 30); rc != MOSQ_ERR_SUCCESS) {
        std::fprintf(stderr, "qelvo-fleet-sub: cannot connect to %s:%d (%s)\n", host.c_str(), port,
                     mosquitto_strerror(rc));
        return 1;
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const auto window = std::chrono::duration<double>(seconds);
    while (!sub.failed) {
        // Waits at most 50 ms for traffic, so that the deadlines below are tested on a silent
        // connection too.
        const int rc = mosquitto_loop(mosq, 50, 1);
        if (rc != MOSQ_ERR_SUCCESS) {
            std::fprintf(stderr, "qelvo-fleet-sub: connection lost (%s)\n", mosquitto_strerror(rc));
            sub.failed = true;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        // Before the first acknowledgement the ten-second limit applies, after it the window's
        // length.
        if (sub.subscribed ? now - sub.start >= window : now >= giveUp)
            break;
    }
    // The time really spent, not the time asked for, because the loop may overrun the window and
    // the rates are divided by this.
    const double span = sub.subscribed
        ? std::chrono::duration<double>(std::chrono::steady_clock::now() - sub.start).count()
        : 0;
    mosquitto_disconnect(mosq);
    mosquitto_destroy(mosq);
    mosquitto_lib_cleanup();
    if (sub.failed || !sub.subscribed) {
        if (!sub.subscribed)
            std::fputs("qelvo-fleet-sub: never subscribed\n", stderr);
        return 1;
    }
    std::fputs(sub.tally.summary(span).c_str(), stdout);
    return 0;
}
