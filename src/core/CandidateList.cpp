/*
 * Append copies a string into its own exactly sized buffer and hands ownership to the list,
 * turning allocation failure into the framework's exception.
 */
#include "core/CandidateList.h"

#include <cstddef>
#include <cstring>
#include <new>

#include "core/Exceptions.h"

namespace {

constexpr std::size_t kCandidateGrowth = 10;

}  // namespace

void CandidateList::Append(const char* resource)
{
    try {
        if (m_entries.size() == m_entries.capacity()) {
            m_entries.reserve(m_entries.capacity() + kCandidateGrowth);
        }
        // One more for the terminator: "AB" takes 3 bytes.
        const std::size_t size = std::strlen(resource) + 1;
        auto copy = std::make_unique_for_overwrite<char[]>(size);
        std::memcpy(copy.get(), resource, size);
        m_entries.push_back(std::move(copy));
    } catch (const std::bad_alloc&) {
        AfxThrowMemoryException();
    }
}
