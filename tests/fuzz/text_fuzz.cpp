// Feeds arbitrary bytes to the text functions that read the preferences
// file: NthField, Val and the conversion to a 32-bit integer. The first byte
// picks the field number and the separator's length, the rest is the text.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "framework/text.h"

namespace {

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const int32_t n = static_cast<int8_t>(data[0]);  // also 0 and negative numbers
  const size_t separator_length = (data[0] & 0x03) + 1;
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string separator = rest.substr(0, separator_length);
  const std::string text = rest.substr(std::min(separator_length, rest.size()));

  const std::string field = fw::NthField(text, separator, n);
  Check(n >= 1 || field.empty());
  if (separator.empty()) {
    Check(field.empty());
  } else {
    // The fields, joined again by the separator, give back the whole text.
    std::string joined;
    for (int32_t i = 1; joined.size() < text.size() && i <= static_cast<int32_t>(text.size()) + 1; ++i) {
      if (i > 1) joined += separator;
      joined += fw::NthField(text, separator, i);
    }
    Check(joined == text);
  }

  // Val never fails; the conversion stays in range and rounds to nearest.
  const double value = fw::Val(field);
  const int32_t whole = fw::RuntimeCvtReal64ToSInt32(value);
  if (std::isnan(value)) {
    Check(whole == 0);
  } else if (value >= 2147483647.0) {
    Check(whole == std::numeric_limits<int32_t>::max());
  } else if (value <= -2147483648.0) {
    Check(whole == std::numeric_limits<int32_t>::min());
  } else {
    Check(std::fabs(static_cast<double>(whole) - value) <= 0.5);
  }
  // A whole number written out reads back as itself.
  Check(fw::RuntimeCvtReal64ToSInt32(fw::Val(fw::Str(whole, ""))) == whole);
  return 0;
}
