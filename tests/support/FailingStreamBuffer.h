#pragma once
// A stream buffer that hands out its text one character at a time and fails, as a file system's
// read error does, once `good` characters have gone.

#include <cstddef>
#include <ios>
#include <streambuf>
#include <string>
#include <utility>

class FailingStreamBuffer : public std::streambuf {
public:
    FailingStreamBuffer(std::string text, std::size_t good) : m_text(std::move(text)), m_good(good) {}

protected:
    int_type underflow() override
    {
        if (m_next >= m_good) {
            throw std::ios_base::failure("read error");
        }
        if (m_next >= m_text.size()) {
            return traits_type::eof();
        }
        char* c = &m_text[m_next++];
        setg(c, c, c + 1);
        return traits_type::to_int_type(*c);
    }

private:
    std::string m_text;
    std::size_t m_good;
    std::size_t m_next = 0;
};
