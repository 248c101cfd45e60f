#include "commands/command_datagram.h"

#include "os/code_page.h"

namespace Zv {

std::string_view commandText(std::string_view datagram) {
  return datagram.substr(0, datagram.find('\0'));
}

ParsedCommand parseCommand(std::string_view text) {
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon + 1 == text.size()) return {text, std::nullopt};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

std::string argumentToUtf8(std::string_view argument) {
  // The sender writes the system code page; the handlers take UTF-8. Through UTF-16, as the
  // Windows conversions go, so both platforms treat ill-formed bytes alike.
  return zv::os::wideToMultiByte(zv::os::multiByteToWide(argument, zv::os::CodePage::System),
                                 zv::os::CodePage::Utf8);
}

std::string printableText(std::string_view text) {
  std::string printable(text);
  for (char& c : printable) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return printable;
}

}  // namespace Zv
