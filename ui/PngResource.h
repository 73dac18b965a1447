#pragma once

#include <QIcon>
#include <QImage>

#include <cstdint>

// Decodes the PNG picture carried in the program under that number and
// type (the type is matched without regard to case). Null on any failure.
QImage LoadPngResource(std::uint16_t number, const char *type);

// The icon group with that number (all its sizes); null when missing.
QIcon LoadIconResource(std::uint16_t number);
