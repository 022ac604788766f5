// CMemoryStream: a ByteStream over bytes copied into its own buffer (at most
// the allocation size). After the filled bytes it raises end of data.
//
// It is also the editable byte buffer of the dump views (CHexEditBuffer):
// the bytes 0 .. size - 1 of the buffer are the content, the size never
// exceeds the capacity fixed at construction, and the buffer never moves.
// After every edit the fill index and the source position equal the size,
// so the content reads back through the ordinary ByteStream operations.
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

    // ---- edit operations (0 when refused; the content then stays) ----
    ULONGLONG GetSize() const { return m_sourceEnd; }
    // 0 at or past the size.
    BYTE GetByte(ULONGLONG pos) const;
    // Null at or past the size.
    BYTE* GetPointer(ULONGLONG pos) const;
    // Refused at or past the capacity; a byte past the size extends it.
    int SetByte(ULONGLONG pos, BYTE value);
    int AppendByte(BYTE value);
    // Copies count bytes to pos, cut at the capacity; the size grows to
    // cover them. Bytes between an old size and pos keep what they held.
    int OverwriteAt(ULONGLONG pos, const BYTE* source, ULONGLONG count);
    // Moves the bytes from pos up and copies the new ones in; only what
    // fits under the capacity is inserted. At or past the size it is
    // OverwriteAt.
    int InsertAt(ULONGLONG pos, const BYTE* source, ULONGLONG count);
    int InsertByte(ULONGLONG pos, BYTE value);
    void DeleteByte(ULONGLONG pos);
    // Both ends inclusive, in either order.
    void DeleteRange(ULONGLONG first, ULONGLONG last);

private:
    void SetContentSize(ULONGLONG size);

    ULONGLONG m_capacity = 0;
    ULONGLONG m_filled = 0;
};

// The dump views' name for the edit buffer.
using CHexEditBuffer = CMemoryStream;
