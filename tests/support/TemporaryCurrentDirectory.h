#pragma once
// An empty directory of its own that is the current directory while the object lives: the labels
// files are read from, and the example written to, the current directory.

#include <filesystem>
#include <random>
#include <string>

class TemporaryCurrentDirectory {
public:
    TemporaryCurrentDirectory() : m_previous(std::filesystem::current_path())
    {
        std::random_device random;
        m_path = std::filesystem::temp_directory_path() /
                 ("sfp-panel-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directory(m_path);
        std::filesystem::current_path(m_path);
    }
    ~TemporaryCurrentDirectory()
    {
        std::filesystem::current_path(m_previous);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TemporaryCurrentDirectory(const TemporaryCurrentDirectory&) = delete;
    TemporaryCurrentDirectory& operator=(const TemporaryCurrentDirectory&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    bool empty() const { return std::filesystem::is_empty(m_path); }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
};
