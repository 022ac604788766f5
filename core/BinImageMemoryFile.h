// Sector image file held in memory. A size limit lets tests run into a full
// destination.
#pragma once

#include "core/BinImageFile.h"

#include <vector>

class CBinImageMemoryFile : public CBinImageFile {
public:
    CBinImageMemoryFile() = default;
    explicit CBinImageMemoryFile(std::vector<BYTE> bytes) : m_bytes(std::move(bytes)) {}

    bool ReadAt(ULONGLONG offset, BYTE* buffer, size_t count) override;
    bool WriteAt(ULONGLONG offset, const BYTE* data, size_t count) override;
    ULONGLONG GetLength() override { return m_bytes.size(); }

    // Writes that would make the file longer than limit fail and write nothing.
    void SetSizeLimit(ULONGLONG limit) { m_limit = limit; }

    std::vector<BYTE>& Bytes() { return m_bytes; }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
    ULONGLONG m_limit = 1ull << 32;
};
