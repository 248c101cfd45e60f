// The separator of this platform's file paths. Code that joins or splits native paths uses it;
// the pure path helpers take the separator as a parameter and default to it.
#pragma once

namespace zv::os {

#ifdef _WIN32
inline constexpr char16_t pathSeparator = u'\\';
#else
inline constexpr char16_t pathSeparator = u'/';
#endif

}  // namespace zv::os
