// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/FontSubstitutes.h"

#include <QFont>
#include <QStringList>

// Registers fallback families with QFont for the whole application, in order of preference, so
// text asking for a missing face can resolve to an installed one.
void InstallFontSubstitutes()
{
    QFont::insertSubstitutions(QStringLiteral("宋体"), QStringList{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")});
    QFont::insertSubstitutions(QStringLiteral("隶书"), QStringList{QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UKai TW")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"), QStringList{QStringLiteral("Liberation Serif")});
}
