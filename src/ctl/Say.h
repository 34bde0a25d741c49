#pragma once
// kvm4410ctl's messages on standard error, each a line of its own after the program's name.

#include <string>

void Say(const std::string& text);
