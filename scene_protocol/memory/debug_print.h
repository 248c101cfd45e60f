// `mu::debugPrint`: the scene model's diagnostic text output (the mesh refinement's warnings).
//
// The text is formatted as printf does into a 1024-byte buffer, so at most 1023 characters go out
// (longer text is cut). It then goes to the current sink: standard error unless one was set.
// Tests install their own sink to read the exact texts. Any thread may print; the sink is called
// under a lock, one text at a time.
#pragma once

#include <functional>
#include <string_view>

namespace mu {

inline constexpr int kDebugPrintBuffer = 1024;

using DebugSink = std::function<void(std::string_view text)>;

void debugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces the sink and returns the previous one; an empty function restores standard error.
DebugSink setDebugSink(DebugSink sink);

}  // namespace mu
