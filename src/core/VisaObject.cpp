/*
 * Keeps one VISA handle: Receive closes the old one first, and Opened clears it after a failure.
 */
#include "core/VisaObject.h"

ViSession* VisaObject::Receive()
{
    Close();
    return &m_handle;
}

ViStatus VisaObject::Opened(ViStatus status)
{
    if (status < VI_SUCCESS) {
        m_handle = VI_NULL;
    }
    return status;
}

void VisaObject::Close()
{
    if (m_handle != VI_NULL) {
        m_close(m_handle);
        m_handle = VI_NULL;
    }
}
