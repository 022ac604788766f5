// CMemoryStream: a ByteStream over bytes copied into its own buffer (at most
// the allocation size). After the filled bytes it raises end of data.
#pragma once

#include "core/ByteStream.h"

class CMemoryStream : public ByteStream {
public:
    explicit CMemoryStream(ULONGLONG size);

    ULONGLONG ReadRaw(BYTE* buffer, ULONGLONG count) override;
    ULONGLONG ReadDirect(BYTE* buffer, ULONGLONG count) override;
    ULONGLONG GetSourceLength() override { return m_filled; }

    // Copies min(n, capacity) bytes to the very start of the buffer (after
    // Open); the count copied.
    ULONGLONG Fill(const void* data, ULONGLONG n);
    ULONGLONG GetCapacity() const { return m_capacity; }

private:
    ULONGLONG m_capacity = 0;
    ULONGLONG m_filled = 0;
};
