#pragma once
// The resources that may be the card: owned copies, each of exactly its length, in a list that
// starts with room for 10 and grows by 10.

#include <memory>
#include <vector>

class CandidateList {
public:
    // Raises CMemoryException when the memory cannot be had.
    void Append(const char* resource);

    int Count() const { return static_cast<int>(m_entries.size()); }
    const std::unique_ptr<char[]>* Entries() const { return m_entries.data(); }

private:
    std::vector<std::unique_ptr<char[]>> m_entries;
};
