#pragma once
// Writes that a file-size limit (RLIMIT_FSIZE) can only make fail: the kernel's SIGXFSZ, which
// would end the process, is kept from it. The process's signal handling stays as it was: the
// signal is blocked in the writing thread alone, and only for the write, and the one that the
// write raised is taken back.

#include <sys/types.h>

#include <string_view>

namespace kvm4410 {

// Writes all of `bytes` at `offset`; false with errno set (EFBIG past the limit) when it cannot.
bool WriteWhole(int fd, std::string_view bytes, off_t offset);

}  // namespace kvm4410
