// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/PointEntryCheck.h"

#include "protocol/EntryMessages.h"
#include "protocol/NumberParse.h"

namespace {
enum class Step { Read, Range };

struct Check
{
    int entry;
    Step step;
};

// The dialog's exchange order: the first value read and checked, the
// third read before the second, both checked after the second was read,
// the fourth read last and never checked.
constexpr Check FLOW_ORDER[] = {
    {0, Step::Read}, {0, Step::Range}, {2, Step::Read}, {1, Step::Read},
    {1, Step::Range}, {2, Step::Range}, {3, Step::Read},
};
constexpr Check SINGLE_ORDER[] = {{0, Step::Read}, {0, Step::Range}};
} // namespace

PointEntryCheck CheckPointEntries(const CalibrationProcedure &procedure, const QStringList &texts)
{
    PointEntryCheck result;
    const std::span<const PointValue> asked = procedure.values;
    if (asked.empty())
        return result;
    const std::span<const Check> order = asked.size() == MAX_POINT_VALUES ? std::span<const Check>(FLOW_ORDER)
                                                                           : std::span<const Check>(SINGLE_ORDER);
    for (const Check &check : order) {
        if (check.step == Step::Read) {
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
