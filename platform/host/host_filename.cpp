/*
 * Edits suffixes and joins paths purely as text, without touching the disk. The searches run on
 * UTF-8 bytes, which cannot split a character, because '/' and '.' never occur inside a multi-byte
 * sequence. Reading and replacing a suffix apply the same test, so they agree on which names have
 * one.
 */
#include "host_filename.h"

#include "host_utf8.h"
#include "os/ascii_case.h"

namespace cinema {

String Filename::GetSuffix() const {
  const std::string path = utf8Of(path_);
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "a.d/scene" the dot is at 1 and the slash
  // at 3.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return String();
  return stringOf(std::string_view(path).substr(dot + 1));
}

bool Filename::CheckSuffix(const String& suffix) const {
  return zv::os::equalIgnoringAsciiCase(utf8Of(GetSuffix()), utf8Of(suffix));
}

void Filename::SetSuffix(const String& suffix) {
  std::string path = utf8Of(path_);
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) path += '.';
  else path.erase(dot + 1);
  path_ = stringOf(path + utf8Of(suffix));
}

Filename Filename::operator+(const Filename& child) const {
  if (!IsPopulated()) return child;
  if (!child.IsPopulated()) return *this;
  std::string joined = utf8Of(path_);
  std::string tail = utf8Of(child.path_);
  // One separator between the parts, whichever side brought one.
  while (!joined.empty() && joined.back() == '/') joined.pop_back();
  // The root "/" was stripped to nothing above and regains its slash below, so "/" and "a" give
  // "/a".
  const size_t start = tail.find_first_not_of('/');
  return Filename(stringOf(joined + '/' + (start == std::string::npos ? "" : tail.substr(start))));
}

}  // namespace cinema
