#pragma once
// A VISA session or find list, closed when the object goes or receives another.

#include "visa_types.h"

class VisaObject {
public:
    explicit VisaObject(ViCloseFn close) : m_close(close) {}
    ~VisaObject() { Close(); }
    VisaObject(const VisaObject&) = delete;
    VisaObject& operator=(const VisaObject&) = delete;

    // Where an opening call writes the new handle.
    ViSession* Receive();
    // The opening call's status, passed on. After a failure there is nothing to close, whatever
    // the call left in the handle.
    ViStatus Opened(ViStatus status);
    ViSession Get() const { return m_handle; }
    void Close();

private:
    ViCloseFn m_close;
    ViSession m_handle = VI_NULL;
};
