#include "framework/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "framework/exceptions.h"

namespace fw {

std::string Str(int32_t value, const std::string& format) {
  if (!format.empty()) throw UnsupportedOperationException("Str supports only the empty format");
  return std::to_string(value);
}

namespace {

// Whether the decimal number `text` (digits with a point, then an exponent
// `exponent_text` or none), which is beyond the range of a double, lies
// beyond its large end rather than below its smallest step. The position of
// its first nonzero digit tells, moved by the exponent: "0." and 400 zeros
// and a 1 is tiny, however many digits it takes to write.
bool BeyondTheLargeEnd(std::string_view text, std::string_view exponent_text) {
  constexpr int64_t kFar = int64_t{1} << 40;  // past any double, in either direction
  const size_t point = std::min(text.find('.'), text.size());
  const size_t first = text.find_first_not_of("0.");
  if (first == std::string_view::npos) return false;
  int64_t order = first < point ? int64_t(point - first) : -int64_t(first - point - 1);
  bool negative = false;
  int64_t exponent = 0;
  for (const char c : exponent_text) {
    if (c == '-' || c == '+') {
      negative = c == '-';
    } else if (exponent < kFar) {
      exponent = exponent * 10 + (c - '0');
    }
  }
  order += negative ? -exponent : exponent;
  return order > 0;
}

}  // namespace

double Val(const std::string& text) {
  size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string::npos) return 0;
  bool negative = false;
  if (text[pos] == '+' || text[pos] == '-') {
    negative = text[pos] == '-';
    ++pos;
  }
  const size_t number_start = pos;
  auto skip_digits = [&] {
    const size_t first = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    return pos - first;
  };
  size_t digits = skip_digits();
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    digits += skip_digits();
  }
  if (digits == 0) return 0;
  const size_t mantissa_end = pos;
  // An exponent counts only when digits follow it: "12e" is 12.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    size_t exponent = pos + 1;
    if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
    if (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') {
      pos = exponent;
      skip_digits();
    }
  }
  // from_chars ignores the locale, which Qt sets from the environment.
  double value = 0;
  const auto result = std::from_chars(text.data() + number_start, text.data() + pos, value);
  if (result.ec == std::errc::result_out_of_range) {
    const std::string_view whole(text);
    const std::string_view exponent =
        pos > mantissa_end ? whole.substr(mantissa_end + 1, pos - mantissa_end - 1) : std::string_view();
    value = BeyondTheLargeEnd(whole.substr(number_start, mantissa_end - number_start), exponent)
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  }
  return negative ? -value : value;
}

std::string NthField(const std::string& text, const std::string& separator, int32_t n) {
  if (n < 1 || separator.empty()) return {};
  size_t start = 0;
  for (int32_t field = 1; field < n; ++field) {
    const size_t next = text.find(separator, start);
    if (next == std::string::npos) return {};
    start = next + separator.size();
  }
  const size_t end = text.find(separator, start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string Chr(int32_t code) {
  if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  const auto c = static_cast<uint32_t>(code);
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string EndOfLine() { return "\n"; }

int32_t RuntimeCvtReal64ToSInt32(double value) {
  if (std::isnan(value)) return 0;
  // Rounding, not truncation: a scaled side that comes out a hair below a
  // whole number (1919.9999999) is that whole number.
  const double rounded = std::round(value);
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  return static_cast<int32_t>(rounded);
}

}  // namespace fw
