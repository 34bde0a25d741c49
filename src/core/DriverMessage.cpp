#include "core/DriverMessage.h"

#include <cstring>

std::string DriverMessage(Kvm4410ErrorMessageFn errorMessage, ViSession session, ViStatus status)
{
    if (errorMessage == nullptr) {
        return {};
    }
    char message[KVM4410_TEXT_SIZE] = {};
    if (errorMessage(session, status, message) < VI_SUCCESS) {
        return {};
    }
    // The driver's text is not trusted to be terminated within its buffer.
    return {message, strnlen(message, sizeof message)};
}
