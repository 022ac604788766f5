// A copy of some bytes placed right before an unreadable page, so that a read
// past their end faults.
#pragma once

#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

// Owns the mapping, so it cannot be copied: two destructors would unmap the same pages.
class GuardedBytes {
public:
    explicit GuardedBytes(const std::string& bytes)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        // Whole pages for the bytes plus the guard: with 4,096-byte pages, 10 bytes take 2 and
        // none take 1.
        const size_t pages = (bytes.size() + page - 1) / page + 1;
        m_size = pages * page;
        void* base = mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_base = base == MAP_FAILED ? nullptr : static_cast<unsigned char*>(base);
        // Data() stays null when the mapping fails.
        if (!m_base)
            return;
        mprotect(m_base + m_size - page, page, PROT_NONE);
        // The bytes end exactly at the guard page, so their start is generally not aligned.
        m_data = m_base + m_size - page - bytes.size();
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~GuardedBytes()
    {
        if (m_base)
            munmap(m_base, m_size);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const unsigned char* Data() const { return m_data; }

private:
    unsigned char* m_base = nullptr;
    unsigned char* m_data = nullptr;
    size_t m_size = 0;
};
