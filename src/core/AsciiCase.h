#pragma once
// Case changes of A to Z alone, whatever the locale: the program's options, resource names and file
// names are changed as the original platform's command line changed them.

#include <string>

char AsciiLowerCase(char c);
std::string AsciiLowerCase(std::string text);
std::string AsciiUpperCase(std::string text);
