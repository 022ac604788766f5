#include "filetypes/CustomFileFormat.h"

#include "platform/win32/Files.h"

#include <cstring>
#include <vector>

namespace {
bool WriteAll(HANDLE file, const void* data, DWORD size)
{
    DWORD written = 0;
    return WriteFile(file, data, size, &written, nullptr) && written == size;
}

bool ReadAll(HANDLE file, void* data, DWORD size)
{
    DWORD read = 0;
    return ReadFile(file, data, size, &read, nullptr) && read == size;
}

void PutLe32(BYTE* p, DWORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
    p[2] = (BYTE)(v >> 16);
    p[3] = (BYTE)(v >> 24);
}

DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

}

CCustomFileFormat::CCustomFileFormat()
{
    m_signatures.Init((int)sizeof(CCustomSignature));
}

bool CCustomFileFormat::GetSignature(int index, CCustomSignature& out) const
{
    return m_signatures.GetAt(index, &out);
}

const CCustomSignature* CCustomFileFormat::GetSignaturePtr(int index) const
{
    if (index < 0 || index >= m_signatures.GetCount())
        return nullptr;
    return reinterpret_cast<const CCustomSignature*>(m_signatures.GetData() + (size_t)index * sizeof(CCustomSignature));
}

bool CCustomFileFormat::SetSignature(int index, const CCustomSignature& signature)
{
    return m_signatures.SetAt(index, &signature);
}

bool CCustomFileFormat::AddSignature(const CCustomSignature& signature)
{
    return m_signatures.Add(&signature) >= 0;
}

void CCustomFileFormat::InsertSignature(int index, const CCustomSignature& signature)
{
    m_signatures.InsertAt(index, &signature, 1);
}

void CCustomFileFormat::RemoveSignature(int index)
{
    m_signatures.RemoveAt(index, 1);
}

void CCustomFileFormat::RemoveAllSignatures()
{
    m_signatures.FreeData();
    m_signatures.Init((int)sizeof(CCustomSignature));
}

void CCustomFileFormat::CopyFrom(const CCustomFileFormat& other)
{
    if (&other == this)
        return;
    RemoveAllSignatures();
    memcpy(m_name, other.m_name, sizeof m_name);
    m_name[CUSTOM_NAME_BYTES - 1] = 0;
    m_textFlag = other.m_textFlag;
    m_size = other.m_size;
    m_signatures.Append(other.m_signatures);
}

int CCustomFileFormat::WriteTo(HANDLE file) const
{
    BYTE head[CFL_FORMAT_HEAD_BYTES] = {};
    PutLe32(head, (DWORD)GetSignatureCount());
    PutLe32(head + 4, (DWORD)m_textFlag);
    memcpy(head + 8, m_name, CUSTOM_NAME_BYTES);
    PutLe32(head + 24, (DWORD)m_size);
    PutLe32(head + 28, (DWORD)(m_size >> 32));
    if (!WriteAll(file, head, sizeof head))
        return 0;
    for (int i = 0; i < GetSignatureCount(); ++i) {
        const CCustomSignature* s = GetSignaturePtr(i);
        BYTE record[CFL_SIGNATURE_RECORD_BYTES];
        memcpy(record, s->m_pattern, CUSTOM_PATTERN_BYTES);
        PutLe32(record + 512, (DWORD)s->m_length);
        PutLe32(record + 516, (DWORD)s->m_connective);
        PutLe32(record + 520, (DWORD)s->m_offset);
        PutLe32(record + 524, (DWORD)s->m_encoding);
        PutLe32(record + 528, (DWORD)s->m_ignoreCase);
        if (!WriteAll(file, record, sizeof record))
            return 0;
    }
    return 1;
}

int CCustomFileFormat::ReadFrom(HANDLE file, ULONGLONG remaining)
{
    BYTE head[CFL_FORMAT_HEAD_BYTES];
    if (remaining < sizeof head || !ReadAll(file, head, sizeof head))
        return 0;
    remaining -= sizeof head;
    DWORD count = Le32(head);
    // A count the rest of the file cannot hold is a damaged record.
    if ((ULONGLONG)count > remaining / CFL_SIGNATURE_RECORD_BYTES)
        return 0;
    RemoveAllSignatures();
    m_textFlag = (LONG)Le32(head + 4);
    memcpy(m_name, head + 8, CUSTOM_NAME_BYTES);
    m_name[CUSTOM_NAME_BYTES - 1] = 0;
    m_size = (ULONGLONG)Le32(head + 24) | ((ULONGLONG)Le32(head + 28) << 32);
    for (DWORD i = 0; i < count; ++i) {
        BYTE record[CFL_SIGNATURE_RECORD_BYTES];
        if (!ReadAll(file, record, sizeof record))
            return 0;
        CCustomSignature s;
        memcpy(s.m_pattern, record, CUSTOM_PATTERN_BYTES);
        // Kept as written: the recogniser never finds a length outside
        // 0..512 and reads the connectives as its rule says.
        s.m_length = (LONG)Le32(record + 512);
        s.m_connective = (LONG)Le32(record + 516);
        s.m_offset = (LONG)Le32(record + 520);
        s.m_encoding = (LONG)Le32(record + 524);
        s.m_ignoreCase = (LONG)Le32(record + 528);
        if (!AddSignature(s))
            return 0;
    }
    return 1;
}
