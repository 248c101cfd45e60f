// Version texts of the installed renderer ("2.4.1", "1.10.0") compared part by part as numbers.
//
// A version is cut at each '.' into parts; each part is read as a decimal number (optional
// leading white space and sign, then digits, the rest ignored), so "1.10" is above "1.7". A part
// without a leading number counts as 0 and a number beyond 32 bits is clamped to the int32 range.
// The two comparisons below differ only in the parts one version lacks.
//
// Pure functions; any thread may call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Zv {

// The parts between the dots. An empty text has no parts; a '.' at the end adds no empty last
// part; two dots in a row hold an empty part: "1..2" gives {"1", "", "2"}, "1." gives {"1"}.
std::vector<std::u16string> splitVersion(std::u16string_view text);

// Negative, zero or positive as `version` is below, equal to or above `reference`: the first
// differing part decides, and when the parts both have are equal the one with more parts is the
// greater ("1.7.1.0" is above "1.7.1", "1.7" below it).
int compareVersions(std::u16string_view version, std::u16string_view reference);

// True unless `version` is below `reference` in the parts both have: only those are compared, so
// "2" is at least "2.4", and an empty version (one that could not be read) is at least anything:
// the connector then keeps the newer sync form.
bool isVersionAtLeast(std::u16string_view version, std::u16string_view reference);

}  // namespace Zv
