/*
 * Compares the header with the signature given at construction.
 */
#include "filetypes/SignatureFileType.h"

#include <cstring>

int CSignatureFileType::Match(CCorvessaDoc*, CEntryReader*, DWORD, DWORD, const BYTE* header, DWORD* size, int, char*)
{
    // The length is checked first, so memcmp stays within FILETYPE_HEADER_BYTES.
    if (!header || m_length < 0 || m_length > FILETYPE_HEADER_BYTES || memcmp(header, m_signature, (size_t)m_length) != 0)
        return 0;
    if (size)
        *size = 0;
    return 1;
}
