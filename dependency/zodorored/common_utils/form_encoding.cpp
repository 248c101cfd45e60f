#include "form_encoding.h"

namespace Zv {
namespace {

bool staysAsIs(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!'()*-._~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string percentEncode(std::string_view value) {
  static constexpr char hexDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char ch : value) {
    // A char may be signed; the escape is of the byte, so work on its unsigned value.
    const auto c = static_cast<unsigned char>(ch);
    if (staysAsIs(c)) {
      out += ch;
    } else {
      out += '%';
      out += hexDigits[c >> 4];
      out += hexDigits[c & 0x0F];
    }
  }
  return out;
}

std::string encodeForm(const std::map<std::string, std::string>& fields) {
  std::string body;
  for (const auto& [key, value] : fields) {
    if (!body.empty()) body += '&';
    body += key;
    body += '=';
    body += percentEncode(value);
  }
  return body;
}

}  // namespace Zv
