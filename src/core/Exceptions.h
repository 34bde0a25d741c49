#pragma once
// The framework's exceptions. They are thrown by value and caught by reference.

class CException {
public:
    virtual ~CException() = default;
};

// An ordinary failure that has been (or is about to be) explained to the user.
class CUserException : public CException {};

// Memory could not be had.
class CMemoryException : public CException {};

[[noreturn]] void AfxThrowUserException();
[[noreturn]] void AfxThrowMemoryException();
