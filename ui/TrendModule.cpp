// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/TrendModule.h"

#include "session/ModuleLoader.h"
#include "ui/TrendFeed.h"

namespace {
// Candidates() and Create() share one function-local ModuleLoader, built on the first call of
// either; Create() casts the entry it resolves to TrendCreate and returns nullptr when there is
// none.
ModuleLoader &loader()
{
    static ModuleLoader module(TrendModule::FILE_NAME, "QELVO_TREND_MODULE", "the trend's module", TREND_VERSION_ENTRY);
    return module;
}
} // namespace

QStringList TrendModule::Candidates()
{
    return loader().candidates();
}

TrendFeed *TrendModule::Create(QWidget *parent, QString &error)
{
    const auto create = reinterpret_cast<TrendCreate>(loader().entry(TREND_CREATE_ENTRY, error));
    return create ? create(parent) : nullptr;
}
