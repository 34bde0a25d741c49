#pragma once
// A message for the program that uses the library, such as why an open failed: one line on
// standard error, "simvisa: " in front, and the same line in the trace.

#include <string>

namespace simvisa {

void Say(const std::string& line);

}  // namespace simvisa
