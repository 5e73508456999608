// Numbers that a script, a file or a printed page parses back are written and read here,
// always with '.' as the decimal point: the C library's printf and strtod follow the user's
// LC_NUMERIC, which turns 22.5 into "22,5" under a German locale and breaks every reader.
#pragma once
#include <string>
#include <string_view>

namespace numtext {

// value with exactly `decimals` digits after the point, rounded as printf's "%.*f" rounds;
// "nan", "inf" and "-inf" for values that are not finite. decimals is clamped to 0..17.
std::string Fixed(double value, int decimals);

// A whole number in decimal.
std::string Integer(long long value);

// The whole of text as a decimal number with an optional sign, digits and an optional
// '.' fraction (no blanks, no exponent, no locale). False leaves *out untouched.
bool ParseDecimal(std::string_view text, double* out);

}  // namespace numtext
