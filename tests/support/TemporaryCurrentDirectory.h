#pragma once
// An empty directory of its own that is the current directory while the object lives: the labels
// files are read from, and the example written to, the current directory.

#include <filesystem>

#include "support/TempFolder.h"

class TemporaryCurrentDirectory {
public:
    TemporaryCurrentDirectory() : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(m_folder.path());
    }
    ~TemporaryCurrentDirectory() { std::filesystem::current_path(m_previous); }
    TemporaryCurrentDirectory(const TemporaryCurrentDirectory&) = delete;
    TemporaryCurrentDirectory& operator=(const TemporaryCurrentDirectory&) = delete;

    const std::filesystem::path& path() const { return m_folder.path(); }
    bool empty() const { return std::filesystem::is_empty(m_folder.path()); }

private:
    std::filesystem::path m_previous;
    TempFolder m_folder;
};
