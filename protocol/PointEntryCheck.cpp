// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/PointEntryCheck.h"

#include "protocol/EntryMessages.h"
#include "protocol/NumberParse.h"

namespace {
// The flow's four values: the first read and checked, the third read
// before the second, both checked after the second was read, the fourth
// read last and never checked.
constexpr EntryStep FLOW_ORDER[] = {
    {0, EntryStep::Read}, {0, EntryStep::Range}, {2, EntryStep::Read}, {1, EntryStep::Read},
    {1, EntryStep::Range}, {2, EntryStep::Range}, {3, EntryStep::Read},
};
constexpr EntryStep SINGLE_ORDER[] = {{0, EntryStep::Read}, {0, EntryStep::Range}};
} // namespace

std::span<const EntryStep> EntryOrder(std::size_t valueCount)
{
    if (valueCount == 0)
        return {};
    return valueCount == MAX_POINT_VALUES ? std::span<const EntryStep>(FLOW_ORDER) : std::span<const EntryStep>(SINGLE_ORDER);
}

PointEntryCheck CheckPointEntries(const CalibrationProcedure &procedure, const QStringList &texts)
{
    PointEntryCheck result;
    const std::span<const PointValue> asked = procedure.values;
    if (asked.empty())
        return result;
    for (const EntryStep &check : EntryOrder(asked.size())) {
        if (check.kind == EntryStep::Read) {
            const std::optional<double> number =
                check.entry < texts.size() ? ReadNumber(texts[check.entry]) : std::nullopt;
            if (!number) {
                result.refusedEntry = check.entry;
                result.message = NotANumberMessage();
                return result;
            }
            result.values[check.entry] = *number;
            continue;
        }
        const std::optional<EntryRange> &range = asked[check.entry].range;
        const double value = result.values[check.entry];
        if (range && !(value >= range->minimum && value <= range->maximum)) {
            result.refusedEntry = check.entry;
            result.message = OutOfRangeMessage(*range);
            return result;
        }
    }
    // The flow's refusal is part of its conversion.
    result.v = procedure.convert ? procedure.convert(result.values) : std::nullopt;
    if (!result.v)
        result.message = RejectedPointMessage();
    return result;
}
