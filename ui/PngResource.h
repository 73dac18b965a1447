// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QIcon>
#include <QImage>

#include <cstdint>

// Decodes the picture carried in the program under that number and type,
// the resource ":/<TYPE>/<number>"; the type is matched without regard to
// case, so "png" finds the pictures stored under "PNG". Null for a missing
// number, an empty resource or bytes that do not decode.
QImage LoadPngResource(std::uint16_t number, const char *type);

// The icon group with that number, every size it carries
// (":/ICON/<number>/<size>"); null when the group is missing.
QIcon LoadIconResource(std::uint16_t number);
