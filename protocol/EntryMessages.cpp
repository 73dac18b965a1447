// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/EntryMessages.h"

#include "protocol/NumberParse.h"

// Builds the texts for refused entries; bounds pass through FormatNumber, so 1000 reads "1000"
// whatever the user's locale.
QString NotANumberMessage()
{
    return QStringLiteral("Enter a number.");
}

QString OutOfRangeMessage(const EntryRange &range)
{
    return QStringLiteral("Enter a number between %1 and %2.")
        .arg(FormatNumber(range.minimum), FormatNumber(range.maximum));
}

QString RejectedPointMessage()
{
    return QStringLiteral("   请输入正确参数，否则不能进行标定！");
}
