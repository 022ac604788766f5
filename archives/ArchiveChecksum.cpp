#include "archives/ArchiveChecksum.h"

namespace {
const unsigned* Crc16Table()
{
    static unsigned table[256];
    static bool built = [] {
        for (unsigned i = 0; i < 256; ++i) {
            unsigned c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? (c >> 1) ^ 0xA001u : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)built;
    return table;
}
}

void CSumChecksum::Update(const unsigned char* buffer, int start, int count)
{
    for (int i = 0; i < count; ++i)
        m_value += (unsigned)(int)(signed char)buffer[start + i];
}

void CCrc16Checksum::Update(const unsigned char* buffer, int start, int count)
{
    const unsigned* table = Crc16Table();
    unsigned r = m_register;
    for (int i = 0; i < count; ++i)
        r = (r >> 8) ^ table[(r ^ buffer[start + i]) & 0xFF];
    m_register = r;
}

void CCrc16Checksum::UpdateByte(int value)
{
    m_register = (m_register >> 8) ^ Crc16Table()[(m_register ^ (unsigned)value) & 0xFF];
}
