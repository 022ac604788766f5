/*
 * Turns AL-Mail box folders into pseudo records of the document, collects the messages its trash
 * list names, and reads single messages from an open stream. A folder job first loads the
 * trash.box text into m_trash, then lists each ".box" folder through the engine, takes its display
 * name and sizes, and looks its files up in that text. Message jobs work on the borrowed m_stream
 * and share m_data and m_dataSize. Folder jobs need a document, since volume and engine come from
 * it. The adapter classes at the end offer the folder jobs to the document through its interface.
 */
#include "mail/stores/AlMailReader.h"

#include "core/CancelPump.h"
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/DocumentServices.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

enum : UINT {
    IDS_ALMAIL_INBOX = 51525,
    IDS_ALMAIL_OUTBOX = 51527,
};

// The longest line ReadLine keeps before its line end.
constexpr size_t kLineLimit = 1025;

std::string LowerName(const CFileRecord* record)
{
    CString name(record && record->GetName() ? record->GetName() : "");
    name.MakeLower();
    return name.GetString();
}

// Tests for the part anywhere in the name, not just at its end. Since the name is lowered and the
// part is not, part must be given in lower case.
bool NameHas(const CFileRecord* record, const char* part)
{
    return LowerName(record).find(part) != std::string::npos;
}

// strchr also finds the terminating zero of bytes, so zero characters are removed along with the
// listed ones.
std::string Erase(std::string text, const char* bytes)
{
    text.erase(std::remove_if(text.begin(), text.end(), [bytes](char c) { return strchr(bytes, c) != nullptr; }),
               text.end());
    return text;
}

// The value behind key in an ini text: up to ALMAIL_NAME_LIMIT characters,
// a leading double quote skipped, ending after the CR LF it reaches; then
// without double quotes, CR and LF.
std::string IniValue(const std::string& text, const char* key)
{
    size_t at = text.find(key);
    if (at == std::string::npos)
        return "";
    size_t from = at + strlen(key);
    size_t end = std::min(text.size(), from + ALMAIL_NAME_LIMIT);
    std::string value;
    for (size_t i = from; i < end; ++i) {
        if (i == from && text[i] == '"')
            continue;
        value += text[i];
        // A lone LF does not end the value and is erased below: "a\nb\r\n" gives "ab".
        if (text[i] == '\n' && value.size() >= 2 && value[value.size() - 2] == '\r')
            break;
    }
    return Erase(value, "\"\r\n");
}

// Whether text names key as a whole: "box\\1" is not in "box\\123".
bool NamesKey(const std::string& text, const std::string& key)
{
    // A hit that runs on into a longer number is passed over and the search goes on: for "box\1"
    // in "box\12 box\1" the first hit is followed by "2", while the second ends the text and
    // counts.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        size_t end = at + key.size();
        // isalnum is defined for unsigned char values and EOF, so a char that may be negative has
        // to be cast first.
        if (end == text.size() || !isalnum((unsigned char)text[end]))
            return true;
    }
    return false;
}

} // namespace

CAlMailReader::CAlMailReader(CWnd* pumpWindow, CCorvessaDoc* document, DWORD dataSize)
    : m_pumpWindow(pumpWindow), m_document(document), m_dataSize(dataSize)
{
    Init();
}

CAlMailReader::CAlMailReader(CEntryReader* stream, CCorvessaDoc* document, DWORD dataSize)
    : m_document(document), m_dataSize(dataSize), m_stream(stream)
{
    Init();
}

CAlMailReader::CAlMailReader(int, CEntryReader* stream, CCorvessaDoc* document, DWORD dataSize)
    : CAlMailReader(stream, document, dataSize)
{
}

CAlMailReader::~CAlMailReader()
{
    free(m_data);
}

void CAlMailReader::Init()
{
    m_total = 0;
    m_volume = m_document ? m_document->m_volume : nullptr;
    m_engine = m_document ? &m_document->m_engine : nullptr;
}

void CAlMailReader::Pump()
{
    if (m_pumpWindow)
        PumpOneMessage(m_pumpWindow);
}

char* CAlMailReader::AllocateData()
{
    free(m_data);
    // The extra byte stays zero, so the data can be used as a C string. The cast before the + 1
    // keeps a size of 0xFFFFFFFF from wrapping to 0 where size_t has 64 bits. m_data takes the
    // result before the check, so after a failure the destructor does not free the old block
    // again.
    m_data = static_cast<char*>(calloc((size_t)m_dataSize + 1, 1));
    if (!m_data)
        AfxThrowMemoryException();
    return m_data;
}

int CAlMailReader::ReadData(int mode)
{
    // The data size comes from the found record: no more than the open
    // file holds is allocated.
    if (!m_stream || m_dataSize > m_stream->GetSize())
        return 0;
    m_stream->Seek(0);
    AllocateData();
    // The buffer already has the full size; the bytes behind the preview stay zero. The cut
    // remains in m_dataSize, so a later ReadAll on this reader gets 46,080 bytes too: the whole
    // message takes a new reader.
    if (mode == 1 && m_dataSize > ALMAIL_PREVIEW_BYTES)
        m_dataSize = ALMAIL_PREVIEW_BYTES;
    return ReadDataBytes();
}

int CAlMailReader::ReadDataBytes()
{
    // Byte by byte with a pump window: its failures are not detected.
    if (m_pumpWindow) {
        for (DWORD i = 0; i < m_dataSize; ++i) {
            BYTE b = 0;
            if (m_stream->ReadByte(b))
                m_data[i] = (char)b;
            Pump();
        }
        return 1;
    }
    return m_stream->Read(m_data, m_dataSize) == m_dataSize ? 1 : 0;
}

int CAlMailReader::ReadAll()
{
    if (!m_stream || m_dataSize > m_stream->GetSize())
        return 0;
    AllocateData();
    m_stream->Seek(0);
    return ReadDataBytes();
}

std::string CAlMailReader::ExtractHeaderValue(const char* text, size_t length, size_t position)
{
    std::string value;
    if (!text || position >= length)
        return value;
    size_t end = std::min(length, position + ALMAIL_VALUE_LIMIT);
    for (size_t i = position; i < end; ++i) {
        char c = text[i];
        // Tested against the value, not the position, so several quotes in front are all skipped:
        // ""a"b gives a"b.
        if (c == '"' && value.empty())
            continue;
        value += c;
        // An LF that comes first does not end the value. For an empty header the value is CR LF,
        // two characters, and the walk stops there instead of running into the next line.
        if (c == '\n' && value.size() > 1)
            break;
    }
    return value;
}

int CAlMailReader::ParseAlMailHeader(const char* text)
{
    // Cleared before the null check, so a reader used for several texts keeps nothing from the one
    // before; a header that is missing leaves its value empty.
    m_attachmentMark = 0;
    m_from = m_subject = m_date = "";
    if (!text)
        return 1;
    const std::string written(text);
    CString lowerText(text);
    lowerText.MakeLower();
    // The lowered copy serves to find positions; the values are cut from the text as written. This
    // relies on lowering keeping the byte length.
    const std::string lower = lowerText.GetString();
    const size_t length = written.size();

    size_t at = written.find("From:");
    if (at != std::string::npos) {
        std::string value = ExtractHeaderValue(text, length, at + 5);
        // Puts blanks in place of the first two characters instead of removing them: a space and
        // "Taro" in quotes become two spaces and Taro", and Erase then takes the closing quote.
        for (size_t i = 0; i < 2 && i < value.size(); ++i)
            if (value[i] == ' ' || value[i] == '"')
                value[i] = ' ';
        value = Erase(value, "\r\n\"");
        size_t angle = value.find('<');
        // With the quoted name Taro the bracket is at 7 and the text is cut there. An address
        // behind the colon and one space has it at 1; a cut would leave no name to show, so it
        // stays whole.
        if (angle != std::string::npos && angle > 2)
            value.resize(angle);
        m_from = value.c_str();
    }
    at = lower.find("subject:");
    if (at != std::string::npos)
        m_subject = Erase(ExtractHeaderValue(text, length, at + 8), "\r\n").c_str();
    at = lower.find("date:");
    if (at != std::string::npos)
        m_date = ExtractHeaderValue(text, length, at + 5).c_str();
    if (written.find("attachment;") != std::string::npos)
        m_attachmentMark = 1;
    return 1;
}

int CAlMailReader::IsAlMailMessage()
{
    if (!m_stream)
        return 0;
    m_stream->Seek(0);
    char head[62] = {};
    // All 62 bytes have to be there: a shorter file is refused whatever it starts with. Of these
    // the first four, "X-AL", decide.
    if (m_stream->Read(head, sizeof head) != sizeof head)
        return 0;
    return memcmp(head, "X-ALMail-Status", 4) == 0 ? 1 : 0;
}

int CAlMailReader::ReadLine(char* buffer)
{
    if (!m_stream || !buffer)
        return 0;
    size_t length = 0;
    for (;;) {
        // Checked at the top of the loop but not before the LF, so the longest line is 1,025 bytes
        // up to its CR plus the LF: 1,026 in all, well inside ALMAIL_LINE_BUFFER. No terminating
        // zero is written.
        if (length >= kLineLimit)
            return 0;
        BYTE b = 0;
        if (!m_stream->ReadByte(b) || b == 0)
            return 0;
        buffer[length++] = (char)b;
        if (b != '\r')
            continue;
        BYTE next = 0;
        if (!m_stream->ReadByte(next))
            return 0;
        if (next == '\n') {
            buffer[length++] = '\n';
            return (int)length;
        }
    }
}

DWORD CAlMailReader::MeasureText()
{
    m_total = 0;
    if (!m_stream)
        return 0;
    m_stream->Seek(0);
    std::vector<char> line(ALMAIL_LINE_BUFFER);
    for (;;) {
        std::fill(line.begin(), line.end(), 0);
        int n = ReadLine(line.data());
        if (n == 0)
            return m_total;
        m_total += (DWORD)n;
        if (m_total >= ALMAIL_MEASURE_LIMIT)
            return 0;
    }
}

std::string CAlMailReader::ReadFirstSector(const CFileRecord& record)
{
    if (!m_volume || !m_engine || m_volume->m_sectorSize == 0)
        return "";
    CEntryReader reader(m_volume);
    if (!reader.Open(&record, m_engine->m_freeTestFatCopy, TRUE))
        return "";
    // One byte more than is read stays zero, so the text ends there at the latest. A key behind
    // the first sector of the file is not found.
    std::vector<char> sector(m_volume->m_sectorSize + 1, 0);
    reader.Read(sector.data(), m_volume->m_sectorSize);
    return sector.data();
}

void CAlMailReader::ReadTrashList(const CFileRecord& record)
{
    m_trash.clear();
    if (!m_volume || !m_engine)
        return;
    CEntryReader reader(m_volume);
    if (!reader.Open(&record, m_engine->m_freeTestFatCopy, TRUE))
        return;
    // The reader is clipped to the record and its chain on the volume.
    ULONGLONG size = std::min<ULONGLONG>(record.m_size, reader.GetSize());
    std::string text((size_t)size, '\0');
    size_t got = (size_t)reader.Read(text.data(), (size_t)size);
    text.resize(got);
    text.resize(strnlen(text.c_str(), text.size()));
    m_trash = std::move(text);
}

void CAlMailReader::ReadTrashOf(CFileRecordList& accountFolders, int* trashFound, bool pump)
{
    for (int i = 0; i < accountFolders.GetCount(); ++i) {
        if (pump)
            Pump();
        const CFileRecord* entry = accountFolders.GetAt(i);
        if (!entry || entry->IsDirectory() || !NameHas(entry, "trash.box"))
            continue;
        // Replaces the text each time: with several trash.box entries the last one counts. The
        // flag says that an entry was seen, not that it could be read.
        ReadTrashList(*entry);
        if (trashFound)
            *trashFound = 1;
    }
}

CString CAlMailReader::ReadAlMailTitle(CFileRecordList& folder)
{
    const CFileRecord* last = nullptr;
    for (int i = 0; i < folder.GetCount(); ++i) {
        const CFileRecord* entry = folder.GetAt(i);
        if (entry && !entry->IsDirectory() && NameHas(entry, "entry.ini"))
            last = entry;
    }
    return last ? CString(IniValue(ReadFirstSector(*last), "Title=").c_str()) : CString("");
}

CString CAlMailReader::ReadAccountValue(const CFileRecord& record, const char* key)
{
    return IniValue(ReadFirstSector(record), key).c_str();
}

DWORD CAlMailReader::SumAlmSizes(const CFileRecordList& folder) const
{
    DWORD sum = 0;
    for (int i = 0; i < folder.GetCount(); ++i) {
        const CFileRecord* entry = folder.GetAt(i);
        if (entry && !entry->IsDirectory() && NameHas(entry, ".alm"))
            sum += (DWORD)entry->m_size;
    }
    return sum;
}

CString CAlMailReader::FindAccountNameIn(CFileRecordList& folder, const char* namePart)
{
    const CFileRecord* last = nullptr;
    for (int i = 0; i < folder.GetCount(); ++i) {
        const CFileRecord* entry = folder.GetAt(i);
        if (entry && !entry->IsDirectory() && NameHas(entry, namePart ? namePart : "account"))
            last = entry;
    }
    return last ? ReadAccountValue(*last, "Account=") : CString("");
}

CString CAlMailReader::FindAccountName(CFileRecordList& folder)
{
    return FindAccountNameIn(folder, "account");
}

CString CAlMailReader::DisplayName(const char* folderName, CFileRecordList& folder)
{
    CString lower(folderName ? folderName : "");
    lower.MakeLower();
    const std::string name = lower.GetString();
    if (name.find("inbox.box") != std::string::npos)
        return LoadStringText(IDS_ALMAIL_INBOX).c_str();
    if (name.find("outbox.box") != std::string::npos)
        return LoadStringText(IDS_ALMAIL_OUTBOX).c_str();
    // A box with no title gives ".box"; the title "Work" gives "Work.box". The folder's own name
    // is not used here.
    CString title = ReadAlMailTitle(folder);
    title += ".box";
    return title;
}

void CAlMailReader::CollectTrashedMessages(CFileRecordList& folder, const char* folderName)
{
    // Quick way out for boxes the trash text does not mention. The folder name is compared with
    // its case, here and in NamesKey.
    if (m_trash.empty() || !m_document || !folderName || m_trash.find(folderName) == std::string::npos)
        return;
    for (int i = 0; i < folder.GetCount(); ++i) {
        const CFileRecord* entry = folder.GetAt(i);
        if (!entry || entry->IsDirectory())
            continue;
        std::string stem = entry->GetName() ? entry->GetName() : "";
        size_t dot = stem.find('.');
        // The trash text is searched for messages without their extension: "123.alm" in
        // "inbox.box" is looked up as "inbox.box\123". The cut is at the first dot.
        if (dot != std::string::npos)
            stem.resize(dot);
        if (NamesKey(m_trash, std::string(folderName) + "\\" + stem))
            m_document->m_alMailBoxMessages.Add(entry);
    }
}

CFileRecordList* CAlMailReader::ListBox(const CFileRecord* entry)
{
    // Only boxes are listed: the other folders give nothing.
    if (!entry || !entry->IsDirectory() || !NameHas(entry, ".box"))
        return nullptr;
    // Uses m_engine unchecked: each of the callers returns early without an engine.
    return m_engine->ListEntryFolder(*entry);
}

void CAlMailReader::AddFolderRecords(CFileRecordList& accountFolders, const char* accountName, int* trashFound)
{
    if (trashFound)
        *trashFound = 0;
    if (!m_engine || !m_document)
        return;
    // Has to come before the loop, where CollectTrashedMessages compares with the text it loads.
    ReadTrashOf(accountFolders, trashFound, true);
    std::string account = accountName ? accountName : "";
    if (account.size() > ALMAIL_NAME_LIMIT)
        account.resize(ALMAIL_NAME_LIMIT);
    for (int i = 0; i < accountFolders.GetCount(); ++i) {
        Pump();
        const CFileRecord* box = accountFolders.GetAt(i);
        CFileRecordList* list = ListBox(box);
        if (!list)
            continue;
        CString name = DisplayName(box->GetName(), *list);
        DWORD size = SumAlmSizes(*list);
        CollectTrashedMessages(*list, box->GetName());
        CFileRecord record;
        record.m_kind = RECORD_KIND_MAIL_ITEM;
        record.m_attributes = RECORD_ATTR_FOLDER;
        record.SetName((std::string(name.GetString()) + "(" + account + ")").c_str());
        record.m_location = 0;
        record.m_parentLocation = 0;
        record.m_size = size;
        // The numbers are those of the real box folder, while the locations above are set to zero.
        record.m_recordNumber = box->m_recordNumber;
        record.m_parentRecordNumber = box->m_parentRecordNumber;
        record.m_status = ALMAIL_STATUS_BOX;
        m_document->m_alMailBoxFolders.Add(record);
        // ListBox hands the listing over, so it is released here, after name, size and messages
        // have been taken from it.
        list->Delete();
    }
}

void CAlMailReader::CollectBoxMessages(CFileRecordList& accountFolders)
{
    if (!m_engine)
        return;
    ReadTrashOf(accountFolders, nullptr, false);
    for (int i = 0; i < accountFolders.GetCount(); ++i) {
        Pump();
        const CFileRecord* box = accountFolders.GetAt(i);
        if (CFileRecordList* list = ListBox(box)) {
            CollectTrashedMessages(*list, box->GetName());
            list->Delete();
        }
    }
}

CFileRecordList* CAlMailReader::FindFolderByName(CFileRecordList& accountFolders, const char* name,
                                                 CString& boxFolderName)
{
    boxFolderName = "";
    if (!m_engine)
        return nullptr;
    const std::string wanted = std::string(name ? name : "") + ".box";
    ReadTrashOf(accountFolders, nullptr, false);
    for (int i = 0; i < accountFolders.GetCount(); ++i) {
        const CFileRecord* box = accountFolders.GetAt(i);
        CFileRecordList* list = ListBox(box);
        if (!list)
            continue;
        const std::string shown = DisplayName(box->GetName(), *list).GetString();
        // Part of the display name is enough and case counts: "ork" finds "Work.box", "work" does
        // not.
        if (shown.find(wanted) != std::string::npos) {
            boxFolderName = box->GetName();
            return list;
        }
        list->Delete();
    }
    return nullptr;
}

namespace {

// Puts the folder jobs behind the document's interface. Its reader is built without a stream, so
// it serves no message jobs.
class CAlMailReaderAdapter : public IAlMailReader {
public:
    CAlMailReaderAdapter(CWnd* window, CCorvessaDoc& document, DWORD dataSize) : m_reader(window, &document, dataSize)
    {
    }
    CFileRecordList* FindFolderByName(CFileRecordList& folderList, const char* boxName, CString& foundName) override
    {
        return m_reader.FindFolderByName(folderList, boxName, foundName);
    }
    void CollectBoxMessages(CFileRecordList& folderList) override { m_reader.CollectBoxMessages(folderList); }

private:
    CAlMailReader m_reader;
};

class CAlMailReaders : public IAlMailReaders {
public:
    std::unique_ptr<IAlMailReader> CreateReader(CWnd* window, CCorvessaDoc& document, ULONGLONG dataSize) override
    {
        return std::make_unique<CAlMailReaderAdapter>(window, document, (DWORD)dataSize);
    }
};

} // namespace

void RegisterAlMailReaders()
{
    // Static because SetAlMailReaders is given its address, which has to stay valid after this
    // function returns. Registering twice passes the same object.
    static CAlMailReaders readers;
    SetAlMailReaders(&readers);
}
