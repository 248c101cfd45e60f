/*
 * Sends each console line either to the active capture or to the real stream. A global mutex
 * guards which capture is active, and each capture has its own mutex for its lines; the global one
 * is taken first when both are needed.
 */
#include "console.h"

#include <algorithm>
#include <cstdio>

namespace zv::os {
namespace {

std::mutex captureMutex;
ConsoleCapture* activeCapture = nullptr;

void writeLine(ConsoleStream stream, std::string_view line) {
  {
    // Held while recording, so the capture's destructor waits and cannot finish under a running
    // record. It is released before the real stream is written.
    std::lock_guard lock(captureMutex);
    if (activeCapture) {
      activeCapture->record(stream, line);
      return;
    }
  }
  std::FILE* file = stream == ConsoleStream::Out ? stdout : stderr;
  std::fwrite(line.data(), 1, line.size(), file);
  std::fputc('\n', file);
  std::fflush(file);
}

}  // namespace

void consoleOut(std::string_view line) { writeLine(ConsoleStream::Out, line); }
void consoleErr(std::string_view line) { writeLine(ConsoleStream::Err, line); }

ConsoleCapture::ConsoleCapture(size_t keptLines) : lines_(keptLines) {
  std::lock_guard lock(captureMutex);
  activeCapture = this;
}

ConsoleCapture::~ConsoleCapture() {
  std::lock_guard lock(captureMutex);
  // A capture created later may have taken over; ending this one must not switch that one off.
  if (activeCapture == this) activeCapture = nullptr;
}

std::vector<ConsoleCapture::Line> ConsoleCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_.copy();
}

bool ConsoleCapture::contains(std::string_view text) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.kept().begin(), lines_.kept().end(), [&](const Line& line) { return line.text == text; });
}

uint64_t ConsoleCapture::droppedLines() const {
  std::lock_guard lock(mutex_);
  return lines_.dropped();
}

void ConsoleCapture::record(ConsoleStream stream, std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.add({stream, std::string(text)});
}

}  // namespace zv::os
