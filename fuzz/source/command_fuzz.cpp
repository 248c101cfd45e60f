// Fuzz target for the command server's handling of one UDP datagram, any local process's to send.
//
// Input: the datagram. It goes through the listener's own handling (CmdHandler::handleDatagram)
// into a command queue, and every text queued is dispatched by CmdHandler::ProcessCmd against a
// table of the module's command names and kinds (as the module registers them), whose handlers
// only count their call: the real ones drive dialogs and documents of the host. Checked: what is
// queued is a non-empty prefix of the datagram without NUL bytes; at most one handler runs, and a
// string handler gets valid UTF-8; no console line carries a control character.
#include "commands/cmd_handler.h"
#include "commands/command_datagram.h"
#include "commands/command_queue.h"
#include "commands/command_socket.h"
#include "os/console.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace {

int gCalls = 0;

bool isUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                       : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return false;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

// The module's command names and kinds, each with a handler that only counts its call.
const Zv::CommandTable& commandTable() {
  static const Zv::CommandTable table = [] {
    Zv::CommandTable recording;
    for (const char* name : {"StartSync", "StopSync", "SyncScene", "SyncCamera", "SyncLight"}) {
      recording.emplace(name, Zv::makeDccFuncWrapper(Zv::NoArgHandler([] { ++gCalls; })));
    }
    recording.emplace("OpenScene", Zv::makeDccFuncWrapper(Zv::StringArgHandler([](const std::string& path) {
                        if (!isUtf8(path)) std::abort();
                        ++gCalls;
                      })));
    return recording;
  }();
  return table;
}

bool hasControlCharacter(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view received(reinterpret_cast<const char*>(data), size);
  Zv::CommandSocket::Datagram datagram;
  datagram.bytes = std::string(received.substr(0, Zv::maxCommandDatagramSize));
  datagram.size = size;
  datagram.senderAddress = "127.0.0.1";
  datagram.senderPort = 40000;

  zv::os::ConsoleCapture console;
  Zv::CommandQueue queue(2);
  Zv::CmdHandler::handleDatagram(datagram, queue);
  // A text of its own behind whatever the datagram queued: taking up to it never blocks. It
  // holds a NUL byte, which no queued command text does.
  const std::string end("\0end", 4);
  if (!queue.push(end)) std::abort();

  gCalls = 0;
  int texts = 0;
  const std::stop_token never;
  for (std::optional<std::string> text = queue.pop(never); *text != end; text = queue.pop(never)) {
    ++texts;
    if (text->empty() || text->find('\0') != std::string::npos || !received.starts_with(*text)) std::abort();
    Zv::CmdHandler::ProcessCmd(commandTable(), *text, nullptr);
  }
  if (texts > 1 || gCalls > texts) std::abort();
  for (const auto& line : console.lines()) {
    if (hasControlCharacter(line.text)) std::abort();
  }
  return 0;
}
