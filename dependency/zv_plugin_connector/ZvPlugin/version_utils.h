// Version texts of the installed renderer ("2.4.1", "1.10.0") compared part by part as numbers.
//
// A version is cut at each '.' into parts; each part is read as a decimal number (optional
// leading white space and sign, then digits, the rest ignored). A part without a leading number
// counts as 0, a number beyond 32 bits is clamped to the int32 range, and a part that one version
// lacks counts as 0, so "2" equals "2.0" and is below "2.4".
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

// Negative, zero or positive as `version` is numerically below, equal to or above `reference`.
int compareVersions(std::u16string_view version, std::u16string_view reference);

// True when `version` is numerically at least `reference`. An empty version (one that could not
// be read) counts as new enough: the connector then keeps the newer sync form.
bool isVersionAtLeast(std::u16string_view version, std::u16string_view reference);

}  // namespace Zv
