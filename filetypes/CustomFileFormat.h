// A user-defined file format: a name, the signatures that its files carry in
// their first sector, and either a fixed length for every find or the rule
// that the format is text and measured as such.
#pragma once

#include "core/RawArray.h"
#include "filetypes/CustomSignature.h"

// Bytes of the name field, terminator included.
const int CUSTOM_NAME_BYTES = 16;
// Bytes of one signature record and of a format record's head in a .CFL file.
const int CFL_SIGNATURE_RECORD_BYTES = 532;
const int CFL_FORMAT_HEAD_BYTES = 32;

class CCustomFileFormat {
public:
    CCustomFileFormat();
    ~CCustomFileFormat() = default;
    CCustomFileFormat(const CCustomFileFormat&) = delete;
    CCustomFileFormat& operator=(const CCustomFileFormat&) = delete;

    int GetSignatureCount() const { return m_signatures.GetCount(); }
    // False outside 0..count-1.
    bool GetSignature(int index, CCustomSignature& out) const;
    const CCustomSignature* GetSignaturePtr(int index) const;
    bool SetSignature(int index, const CCustomSignature& signature);
    bool AddSignature(const CCustomSignature& signature);
    void InsertSignature(int index, const CCustomSignature& signature);
    void RemoveSignature(int index);
    void RemoveAllSignatures();
    // Name, text flag, size and every signature of other.
    void CopyFrom(const CCustomFileFormat& other);

    // One format record at the file's position; 1 when all of it was
    // written or read. ReadFrom replaces the signatures: the signature count
    // must fit in the remaining bytes and the name gets a terminator; every
    // signature field is kept as the file holds it.
    int WriteTo(HANDLE file) const;
    int ReadFrom(HANDLE file, ULONGLONG remaining);

    char m_name[CUSTOM_NAME_BYTES] = {};
    LONG m_textFlag = 0;
    ULONGLONG m_size = 1048576;

private:
    CRawArray m_signatures;
};
