/*
 * Shifts letters between cases by their alphabet offset, one byte at a time.
 */
#include "core/AsciiCase.h"

char AsciiLowerCase(char c)
{
    // For 'C' the offset is 2, giving 'c'.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowerCase(std::string text)
{
    for (char& c : text) {
        c = AsciiLowerCase(c);
    }
    return text;
}

std::string AsciiUpperCase(std::string text)
{
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}
