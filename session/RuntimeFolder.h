// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The user's runtime folder ($XDG_RUNTIME_DIR); empty when there is none.
QString RuntimeFolder();

// A folder (not a link to one) of this user's, that no one else may read,
// enter or write: only this user may create, replace or remove names in
// it, so what is found there is this user's doing.
bool IsPrivateFolder(const QString &path);
