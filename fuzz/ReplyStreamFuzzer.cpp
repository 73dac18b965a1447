// SPDX-License-Identifier: GPL-3.0-or-later

// Bytes from the peer through the poll cycle's reply scans and both
// decoders, the way the reply timer handles them: a fresh zeroed scratch
// buffer per scan, up to 20 immediate reads of the reply's size, decode at
// the first read that starts with the header, status and measurement scans
// in turn. Bytes behind a recognised reply wait for the next scan.
//
// The input is split by FuzzedDataProvider: each scan first takes from the
// back how many bytes have arrived since the last scan, then that many
// bytes from the front join the input queue. Reads within a scan follow one
// another without waiting, so nothing arrives during a scan.
#include "protocol/Frames.h"
#include "protocol/MeasurementDecoding.h"
#include "protocol/ReplyScan.h"
#include "protocol/StatusDecoding.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The driver's input queue as QSerialPort::read sees it: a read takes what
// is there, up to the count, and leaves the rest of the buffer alone.
class InputQueue {
public:
    void append(const std::vector<std::uint8_t> &bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }
    bool empty() const { return m_next == m_bytes.size(); }
    std::size_t position() const { return m_next; }

    void read(std::uint8_t *buffer, int count)
    {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), m_bytes.size() - m_next);
        if (n == 0)
            return;
        std::memcpy(buffer, m_bytes.data() + m_next, n);
        m_next += n;
    }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_next = 0;
};

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// What the readings have always looked like: the quotient kept as a float
// and printed with the field's format.
void checkReading(const QString &text, int raw, double divisor, const char *format)
{
    char want[32];
    std::snprintf(want, sizeof want, format, static_cast<double>(static_cast<float>(raw / divisor)));
    check(text == QLatin1String(want), "reading text differs from printf of the float quotient");
}

void checkMeasurement(const std::uint8_t *reply)
{
    const auto field = [reply](int at) { return reply[at] * 256 + reply[at + 1]; };
    const MeasurementTexts texts = DecodeMeasurement(reply);
    checkReading(texts.oxygen, field(3), 100.0, "%4.2f");
    checkReading(texts.pressure, field(5), 10.0, "%4.1f");
    checkReading(texts.temperature, static_cast<std::int16_t>(field(7)), 10.0, "%4.1f");
    checkReading(texts.flowActual, field(9), 100.0, "%5.2f");
    checkReading(texts.flowStd, field(11), 100.0, "%5.2f");
}

// A point in progress blinks, disables its button and leaves the flag
// alone; every other state is green, enabled and moves the flag.
void checkRow(const CalibrationRow &row)
{
    const bool running = row.lamp == LAMP_BLINK;
    check(running || row.lamp == LAMP_GREEN, "lamp state outside green and blink");
    check(row.buttonEnabled.has_value() && *row.buttonEnabled != running,
          "button state does not follow the running state");
    check(row.lowPointNext.has_value() != running, "flag moved while a point runs, or kept while none does");
    check(!row.lowPointNext || *row.lowPointNext == 0 || *row.lowPointNext == 1, "flag outside 0 and 1");
}

void checkStatus(const std::uint8_t *reply)
{
    const StatusResult status = DecodeStatus(reply);
    check(status.channels[CH_PREHEAT].lamp == ((reply[3] & 0x10) ? LAMP_BLINK : LAMP_GREEN), "preheat lamp");
    for (int channel : {CH_OXYGEN, CH_FLOW, CH_PRESSURE, CH_TEMPERATURE})
        checkRow(status.channels[channel]);
    check(status.channels[CH_O2ZERO].lamp == ((reply[5] >> 4) == ZERO_RUNNING ? LAMP_BLINK : LAMP_GREEN),
          "zeroing lamp");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // The first scan after the handshake is a status scan.
    bool status = true;
    InputQueue queue;
    while (input.remaining_bytes() > 0 || !queue.empty()) {
        queue.append(input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<std::size_t>(0, 400)));

        std::uint8_t scratch[SCRATCH_BUFFER_SIZE] = {};
        const int replySize = status ? STATUS_REPLY_SIZE : MEASURE_REPLY_SIZE;
        const std::size_t before = queue.position();
        const auto read = [&queue](std::uint8_t *buffer, int count) { queue.read(buffer, count); };
        const bool found = ScanForReply(read, scratch, status ? STATUS_REPLY_SHAPE : MEASURE_REPLY_SHAPE, REPLY_SCAN_READS);
        const std::size_t consumed = queue.position() - before;
        check(consumed <= static_cast<std::size_t>(REPLY_SCAN_READS * replySize), "a scan read past its 20 reads");
        if (found) {
            check(consumed >= 3, "reply found before its header arrived");
            if (status)
                checkStatus(scratch);
            else
                checkMeasurement(scratch);
            // Bytes past the reply's size are never written by a scan.
            for (int i = replySize; i < SCRATCH_BUFFER_SIZE; ++i)
                check(scratch[i] == 0, "scan wrote past the reply's size");
        }
        status = !status;
    }
    return 0;
}
