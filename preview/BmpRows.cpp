/*
 * Turns stored BMP rows into one byte a pixel (three for 24 bits) and back. ReadRow picks a
 * decoder by compression, and each call continues where the last one left m_bytes, so rows must be
 * read in order. A result of 0 means the data ran out; the end marker, a delta or an unknown
 * compression is kept in m_status instead, and the run-length decoders then read nothing more.
 * PutRow packs a row, pads it with zeros to a multiple of 4 bytes and writes it in one call.
 */
#include "preview/BmpRows.h"

#include "engine/EntryReader.h"
#include "platform/win32/StdioFiles.h"

#include <cstring>
#include <vector>

CBmpRowReader::CBmpRowReader(CEntryReader* reader, int compression, int bitsPerPixel)
    : CImageRowReader(1), m_compression(compression), m_bits(bitsPerPixel), m_bytes(reader)
{
    // m_bytes keeps its own position, so it is moved to where the caller left the reader.
    if (reader)
        m_bytes.Seek(reader->GetPosition());
}

int CBmpRowReader::ReadRow(BYTE* buffer, int width)
{
    switch (m_compression) {
    case 0: return ReadUncompressedRow(buffer, width);
    case 1: return ReadRle8Row(buffer, width);
    case 2: return ReadRle4Row(buffer, width);
    default: m_status = STATUS_BAD_COMPRESSION; return 1;
    }
}

int CBmpRowReader::ReadUncompressedRow(BYTE* buffer, int width)
{
    if (width <= 0)
        return 1;
    const ULONGLONG start = m_bytes.GetPosition();
    ULONGLONG padded;
    switch (m_bits) {
    case 1: {
        // Pixels rounded up to bytes, then to a multiple of 4: width 33 takes 5 bytes, stored as
        // 8.
        padded = ((ULONGLONG)(width + 7) / 8 + 3) / 4 * 4;
        for (int x = 0; x < width;) {
            BYTE b;
            if (!m_bytes.ReadByte(b))
                return 0;
            // The highest bit is the leftmost pixel; spare bits of the last byte are dropped.
            for (int bit = 7; bit >= 0 && x < width; --bit)
                buffer[x++] = b >> bit & 1;
        }
        break;
    }
    case 4: {
        padded = ((ULONGLONG)(width + 1) / 2 + 3) / 4 * 4;
        for (int x = 0; x < width;) {
            BYTE b;
            if (!m_bytes.ReadByte(b))
                return 0;
            buffer[x++] = b >> 4;
            if (x < width)
                buffer[x++] = b & 15;
        }
        break;
    }
    case 8:
        padded = ((ULONGLONG)width + 3) / 4 * 4;
        if (m_bytes.Read(buffer, (size_t)width) != (size_t)width)
            return 0;
        break;
    case 24: {
        padded = (3 * (ULONGLONG)width + 3) / 4 * 4;
        const size_t n = (size_t)width * 3;
        if (m_bytes.Read(buffer, n) != n)
            return 0;
        // The file stores blue, green, red; callers get red first.
        for (size_t i = 0; i < n; i += 3) {
            BYTE t = buffer[i];
            buffer[i] = buffer[i + 2];
            buffer[i + 2] = t;
        }
        break;
    }
    default: return 1;
    }
    // Counted from the row's start, so the pixel loops need not track the padding.
    m_bytes.Seek(start + padded);
    return 1;
}

int CBmpRowReader::ReadRle8Row(BYTE* buffer, int width)
{
    int x = 0;
    // A full row does not end the loop: the end-of-line pair (0, 0) must still be consumed, or the
    // next row would start on it. Pixels past width are read and dropped, and a short row leaves
    // the rest of buffer untouched.
    while (m_status == STATUS_OK) {
        BYTE count, value;
        if (!m_bytes.ReadByte(count) || !m_bytes.ReadByte(value))
            return 0;
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i)
                buffer[x++] = value;
        } else if (value == 0) {
            return 1;
        } else if (value == 1) {
            m_status = STATUS_END_OF_BITMAP;
        } else if (value == 2) {
            m_status = STATUS_DELTA;
        } else {
            for (int i = 0; i < value; ++i) {
                BYTE b;
                if (!m_bytes.ReadByte(b))
                    return 0;
                if (x < width)
                    buffer[x++] = b;
            }
            // Literal runs are padded to an even length: 3 bytes are followed by 1 to skip, 4 by
            // none.
            if (value & 1)
                m_bytes.Skip(1);
        }
    }
    return 1;
}

int CBmpRowReader::ReadRle4Row(BYTE* buffer, int width)
{
    int x = 0;
    while (m_status == STATUS_OK) {
        BYTE count, value;
        if (!m_bytes.ReadByte(count) || !m_bytes.ReadByte(value))
            return 0;
        if (count > 0) {
            // The two nibbles alternate, high first: count 5 with 0x12 gives 1 2 1 2 1.
            for (int i = 0; i < count && x < width; ++i)
                buffer[x++] = (i & 1) ? value & 15 : value >> 4;
        } else if (value == 0) {
            return 1;
        } else if (value == 1) {
            m_status = STATUS_END_OF_BITMAP;
        } else if (value == 2) {
            m_status = STATUS_DELTA;
        } else {
            // value counts pixels, not bytes: 5 pixels take 3 bytes and a pad byte, 3 pixels take
            // 2 and no pad.
            const int bytes = (value + 1) / 2;
            for (int i = 0, pixel = 0; i < bytes; ++i) {
                BYTE b;
                if (!m_bytes.ReadByte(b))
                    return 0;
                for (int half = 0; half < 2 && pixel < value; ++half, ++pixel)
                    if (x < width)
                        buffer[x++] = half ? b & 15 : b >> 4;
            }
            if (bytes & 1)
                m_bytes.Skip(1);
        }
    }
    return 1;
}

int CBmpRowWriter::WriteRow(BYTE* buffer, int width)
{
    PutRow(buffer, width);
    return IsOk();
}

int CBmpRowWriter::PutRow(BYTE* buffer, int width)
{
    if (!m_file || width <= 0)
        return 0;
    std::vector<BYTE> out;
    switch (m_bits) {
    case 1:
        // Zero-filled at the padded size, since the loop only sets bits.
        out.assign(((size_t)(width + 7) / 8 + 3) / 4 * 4, 0);
        for (int x = 0; x < width; ++x)
            if (buffer[x])
                out[(size_t)x / 8] |= (BYTE)(0x80 >> (x & 7));
        break;
    case 4:
        out.assign(((size_t)(width + 1) / 2 + 3) / 4 * 4, 0);
        // Even pixels take the high nibble: 1, 2, 3 become 0x12 0x30. The mask keeps a larger
        // index out of its neighbour.
        for (int x = 0; x < width; ++x)
            out[(size_t)x / 2] |= (BYTE)((x & 1) ? buffer[x] & 15 : (buffer[x] & 15) << 4);
        break;
    case 8:
        out.assign(buffer, buffer + width);
        // Adds 0 to 3 bytes: width 5 gives 3 - 8 % 4 = 3, width 8 gives 3 - 11 % 4 = 0.
        out.resize(out.size() + 3 - ((size_t)width + 3) % 4, 0);
        break;
    case 24: {
        const size_t n = (size_t)width * 3;
        for (size_t i = 0; i < n; i += 3) {
            BYTE t = buffer[i];
            buffer[i] = buffer[i + 2];
            buffer[i + 2] = t;
        }
        out.assign(buffer, buffer + n);
        out.resize(n + 3 - (n + 3) % 4, 0);
        break;
    }
    default: return 0;
    }
    return win_fwrite(out.data(), 1, out.size(), m_file) == out.size() ? 1 : 0;
}
