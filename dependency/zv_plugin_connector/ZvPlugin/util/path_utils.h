// Pure helpers over path text. They look only at the separator they are given (the platform's
// by default), so the same code splits "C:\a\b.png" with '\\' and "/a/b.png" with '/'.
#pragma once

#include <string>
#include <string_view>

#include "os/path_separator.h"

namespace Zv {

// The text after the last separator; a path without one is returned whole; a path ending in a
// separator gives an empty text.
std::u16string fileNameOf(std::u16string_view path, char16_t separator = zv::os::pathSeparator);

// Drops one trailing separator, then returns the text before the last separator; a path without
// one is returned whole (after the trailing one was dropped).
std::u16string parentFolderOf(std::u16string_view path, char16_t separator = zv::os::pathSeparator);

// `folder` and `name` joined by exactly the one separator `folder` may already end in.
std::u16string joinPath(std::u16string_view folder, std::u16string_view name,
                        char16_t separator = zv::os::pathSeparator);

}  // namespace Zv
