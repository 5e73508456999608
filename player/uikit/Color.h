// Colours in layouts: hexadecimal ARGB after "#" or "0x". A value of six digits or fewer
// carries no alpha and is opaque, as the layouts were written for.
#pragma once
#include <cstdint>
#include <string>

namespace uikit {

// False (and *argb untouched) for an empty or non-hexadecimal text.
bool ParseColor(const std::string& text, uint32_t* argb);

}  // namespace uikit
