/*
 * Converts the texts to UTF-8, starts the program and leaves the wait for its exit to a detached
 * thread.
 */
#include "util/process_utils.h"

#include <thread>

#include "util/string_utils.h"

namespace Zv {

bool runProgram(const std::u16string& program, const std::vector<std::u16string>& arguments,
                const std::u16string& workingFolder) {
  std::vector<std::string> narrowArguments;
  for (const auto& argument : arguments) narrowArguments.push_back(toUtf8(argument));
  const auto pid = zv::os::startProgram(toUtf8(program), narrowArguments, toUtf8(workingFolder));
  if (!pid) return false;
  // The id is captured by value because the thread can outlive this call.
  std::thread([pid = *pid] { zv::os::waitForExit(pid); }).detach();
  return true;
}

}  // namespace Zv
