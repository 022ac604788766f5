#include "office/PptTextExtractor.h"

#include "engine/Ole2ChainStream.h"
#include "engine/RecoveredFile.h"
#include "office/Ole2Reader.h"
#include "office/Ole2Storage.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/MbcsLead.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {
const WORD kSlide = 1006;
const WORD kTextChars = 4000;
const WORD kTextBytes = 4008;
const WORD kCString = 4026;
const int kMaxConverted = 1024;

void AppendLines(std::string& text, const char* bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\r')
            text += "\r\n";
        else
            text += bytes[i];
    }
    text += "\r\n";
}
}

CPptTextExtractor::CPptTextExtractor(CRecoveredFile* file) : m_file(file) {}

CPptTextExtractor::~CPptTextExtractor() = default;

void CPptTextExtractor::AddRecordText(WORD type, const BYTE* data, DWORD length)
{
    if (!data)
        return;
    ++m_records;
    if (type == kTextChars || type == kCString) {
        std::vector<WCHAR> wide(length / 2);
        for (size_t i = 0; i < wide.size(); ++i)
            wide[i] = (WCHAR)ReadLe16(data + 2 * i);
        char out[kMaxConverted];
        int n = wide.empty() ? 0
                             : WideCharToMultiByte(CP_ACP, WC_COMPOSITECHECK, wide.data(), (int)wide.size(), out,
                                                   kMaxConverted, nullptr, nullptr);
        if (n <= 0 && !wide.empty()) {
            // Too long for the buffer: the characters that fit.
            std::string whole = WideToAnsiString(std::u16string_view(wide.data(), wide.size()));
            n = (int)std::min<size_t>(whole.size(), kMaxConverted);
            memcpy(out, whole.data(), (size_t)n);
        }
        AppendLines(m_text, out, (size_t)(n > 0 ? n : 0));
    } else if (type == kTextBytes) {
        AppendLines(m_text, (const char*)data, strnlen((const char*)data, length));
    }
}

BOOL CPptTextExtractor::ExtractPowerPointText(CString& text)
{
    m_text.clear();
    text = CString("");
    if (!m_file)
        return FALSE;
    COle2Storage storage(m_file);
    const COle2StorageEntry* entry = storage.FindStream("PowerPoint Document");
    if (!entry)
        return FALSE;
    COle2StorageEntry e = *entry;
    COle2ChainStream stream;
    if (!stream.Open(m_file, e.size, e.startSector, &storage))
        return FALSE;
    // Record bodies are bounded by what is left of the stream, and the
    // stream by the sectors its chain holds: the entry's size is only a
    // number on the medium.
    const ULONGLONG size = std::min<ULONGLONG>(e.size, (ULONGLONG)stream.GetSectorCount() * stream.GetSectorSize());
    ULONGLONG position = 0;
    std::vector<BYTE> body;
    BYTE header[8];
    try {
    while (position + 8 <= size && stream.Read(header, 8) == 8) {
        position += 8;
        WORD versionInstance = ReadLe16(header);
        WORD type = ReadLe16(header + 2);
        DWORD length = ReadLe32(header + 4);
        if ((versionInstance & 0x0F) == 0x0F) {
            if (type == kSlide) {
                m_text += "\r\n";
                ++m_slides;
            }
            continue;
        }
        if (length > size - position)
            break;
        body.assign((size_t)length + 1, 0);
        if (length && stream.Read(body.data(), length) != length)
            break;
        position += length;
        AddRecordText(type, body.data(), length);
    }
    } catch (int) {
        // End of data inside a record: the text so far.
    }
    text = CString(m_text.c_str(), (int)m_text.size());
    return TRUE;
}
