// Sizes of the classic layout are given in twips (1/1440 inch).
#pragma once

#include <cmath>

namespace platform {

/// Logical pixels for a size in twips: 15 twips to a pixel at 96 dpi. Qt scales
/// logical pixels to the screen's device pixel ratio itself.
inline int twips(double value)
{
    return int(std::lround(value / 15.0));
}

} // namespace platform
