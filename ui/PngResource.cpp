#include "ui/PngResource.h"

// Placeholder until the picture set lands.
QImage LoadPngResource(std::uint16_t, const char *)
{
    return {};
}

QIcon LoadIconResource(std::uint16_t)
{
    return {};
}
