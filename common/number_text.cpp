/*
 * Converts doubles and integers to and from text with std::to_chars and std::from_chars, which
 * ignore the C locale, so '.' is the decimal point in every case.
 */
#include "common/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace numtext {

std::string Fixed(double value, int decimals) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  decimals = std::clamp(decimals, 0, 17);
  // 309 integer digits at most for a double, plus sign, point and fraction.
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return "nan";
  return std::string(buffer, result.ptr);
}

std::string Integer(long long value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

bool ParseDecimal(std::string_view text, double* out) {
  if (!out || text.empty()) return false;
  size_t i = 0;
  if (text[0] == '+' || text[0] == '-') i = 1;
  size_t digits = 0;
  bool point = false;
  // This pre-scan allows only digits and one '.' after the sign, so from_chars never sees an
  // exponent, a blank or a second sign. Texts such as ".5" and "5." pass, while "." alone fails
  // the digit count.
  for (size_t k = i; k < text.size(); ++k) {
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  // from_chars takes no leading '+'.
  std::string_view body = text[0] == '+' ? text.substr(1) : text;
  double value = 0;
  const auto result = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::fixed);
  // Requiring ptr to reach the end rejects any text that from_chars reads only in part.
  if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return false;
  *out = value;
  return true;
}

}  // namespace numtext
