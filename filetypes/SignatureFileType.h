// A recogniser made of an extension and the bytes every file of the type
// begins with.
#pragma once

#include "filetypes/FileTypeBase.h"

class CSignatureFileType : public CFileTypeBase {
public:
    CSignatureFileType(const char* extension, const BYTE* signature, int length)
        : m_extension(extension), m_signature(signature), m_length(length)
    {
    }

    const char* GetExtension() override { return m_extension; }
    // The header begins with the signature: size 0 (the default applies).
    int Match(CCorvessaDoc* doc, CEntryReader* reader, DWORD sectorLow, DWORD sectorHigh, const BYTE* header,
              DWORD* size, int measure, char* name) override;
    std::string_view GetLeadingBytes() override
    {
        return m_length > 0 ? std::string_view((const char*)m_signature, 1) : std::string_view();
    }

protected:
    ~CSignatureFileType() = default;

private:
    const char* m_extension;
    const BYTE* m_signature;
    int m_length;
};
