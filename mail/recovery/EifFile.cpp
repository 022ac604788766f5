#include "mail/recovery/EifFile.h"

#include "core/CheckedAlloc.h"
#include "platform/afx/AfxException.h"
#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Prompt.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

const BYTE kEifHeader[kEifHeaderSize] = {'V', 'e', 'l', 'm', 'o', 'r', 'a', 'n', 't', ' ', 'E', 'm', 'a',
                                         'i', 'l', ' ', 'I', 'n', 'f', 'o', 'r', 'm', 'a', 't', 'i', 'o',
                                         'n', ' ', 'F', 'i', 'l', 'e', ' ', 'v', '1', '.', '1', 0x1A, 0x00};

namespace {

// Message records stored per write, so no copy of the whole array is made.
constexpr int kRecordsPerWrite = 64;
// A folder takes at least its index count and its name length.
constexpr DWORD kFolderMinBytes = 8;
// An attachment entry takes two nested headers and a message index.
constexpr DWORD kAttachmentMinBytes = 20;

void Put32(std::vector<BYTE>& out, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((BYTE)(v >> (8 * i)));
}

DWORD Get32(const BYTE* p)
{
    return (DWORD)p[0] | ((DWORD)p[1] << 8) | ((DWORD)p[2] << 16) | ((DWORD)p[3] << 24);
}

int WriteBytes(IEifSink& out, const std::vector<BYTE>& bytes)
{
    return bytes.empty() || out.Write(bytes.data(), (DWORD)bytes.size());
}

int WriteRecordHead(IEifSink& out, DWORD tag, ULONGLONG length)
{
    if (length > 0xFFFFFFFFull)
        return 0;
    std::vector<BYTE> head;
    Put32(head, tag);
    Put32(head, (DWORD)length);
    return WriteBytes(out, head);
}

int WriteEntryList(IEifSink& out, DWORD tag, const CMailEntryArray& list)
{
    const int count = list.GetCount();
    if (count == 0)
        return 1;
    if (!WriteRecordHead(out, tag, (ULONGLONG)count * CMailEntryArray::kEntrySize))
        return 0;
    std::vector<BYTE> bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), list.GetAt(i), list.GetAt(i) + CMailEntryArray::kEntrySize);
    return WriteBytes(out, bytes);
}

int WriteMessages(IEifSink& out, const CMailMessageArray& messages)
{
    const int count = messages.GetCount();
    if (count == 0)
        return 1;
    if (!WriteRecordHead(out, EIF_TAG_MESSAGES, (ULONGLONG)count * CMailMessageRecord::kStoredSize))
        return 0;
    std::vector<BYTE> bytes;
    for (int first = 0; first < count; first += kRecordsPerWrite) {
        int n = std::min(kRecordsPerWrite, count - first);
        bytes.assign((size_t)n * CMailMessageRecord::kStoredSize, 0);
        for (int i = 0; i < n; ++i)
            messages.GetAt(first + i)->Store(bytes.data() + (size_t)i * CMailMessageRecord::kStoredSize);
        if (!WriteBytes(out, bytes))
            return 0;
    }
    return 1;
}

int WriteFolders(IEifSink& out, DWORD tag, const CMailFolderMap& folders)
{
    const int count = folders.GetCount();
    if (count == 0)
        return 1;
    ULONGLONG length = 4;
    for (int f = 0; f < count; ++f) {
        const CFolderIndexList* list = folders.GetList(f);
        const char* name = folders.GetName(f);
        length += 8 + 4ull * (list ? list->GetCount() : 0) + (name ? strlen(name) : 0);
    }
    if (!WriteRecordHead(out, tag, length))
        return 0;
    std::vector<BYTE> bytes;
    Put32(bytes, (DWORD)count);
    for (int f = 0; f < count; ++f) {
        const CFolderIndexList* list = folders.GetList(f);
        const char* name = folders.GetName(f);
        const int k = list ? list->GetCount() : 0;
        Put32(bytes, (DWORD)k);
        for (int i = 0; i < k; ++i)
            Put32(bytes, *list->GetAt(i));
        const size_t m = name ? strlen(name) : 0;
        Put32(bytes, (DWORD)m);
        bytes.insert(bytes.end(), name, name + m);
        if (bytes.size() >= 65536) {
            if (!WriteBytes(out, bytes))
                return 0;
            bytes.clear();
        }
    }
    return WriteBytes(out, bytes);
}

void PutText(std::vector<BYTE>& bytes, const CString& text)
{
    Put32(bytes, EIF_TAG_TEXT);
    Put32(bytes, (DWORD)text.GetLength());
    bytes.insert(bytes.end(), text.GetString(), text.GetString() + text.GetLength());
}

int WriteAttachments(IEifSink& out, const std::vector<CMailAttachmentRef>& refs)
{
    if (refs.empty())
        return 1;
    ULONGLONG length = 4;
    for (const CMailAttachmentRef& r : refs)
        length += (ULONGLONG)r.sourceName.GetLength() + r.name.GetLength() + 20;
    if (!WriteRecordHead(out, EIF_TAG_ATTACHMENTS, length))
        return 0;
    std::vector<BYTE> bytes;
    Put32(bytes, (DWORD)refs.size());
    for (const CMailAttachmentRef& r : refs) {
        PutText(bytes, r.sourceName);
        PutText(bytes, r.name);
        Put32(bytes, r.messageIndex);
        if (bytes.size() >= 65536) {
            if (!WriteBytes(out, bytes))
                return 0;
            bytes.clear();
        }
    }
    return WriteBytes(out, bytes);
}

// ---- reading ----

class Refusal {
public:
    Refusal(EifLoadError* error) : m_error(error) {}
    int operator()(UINT messageId, const char* reason) const
    {
        if (m_error) {
            m_error->messageId = messageId;
            m_error->reason = reason;
        }
        return 0;
    }

private:
    EifLoadError* m_error;
};

// The data of one record, read only inside it.
class RecordReader {
public:
    RecordReader(const BYTE* data, DWORD length) : m_data(data), m_length(length) {}
    DWORD Left() const { return m_length - m_at; }
    bool Take32(DWORD& v)
    {
        if (Left() < 4)
            return false;
        v = Get32(m_data + m_at);
        m_at += 4;
        return true;
    }
    bool TakeBytes(DWORD n, const BYTE*& p)
    {
        if (Left() < n)
            return false;
        p = m_data + m_at;
        m_at += n;
        return true;
    }
    // A nested { tag, length, bytes } text; its tag is not looked at.
    bool TakeText(CString& text)
    {
        DWORD tag, n;
        const BYTE* p;
        if (!Take32(tag) || !Take32(n) || !TakeBytes(n, p))
            return false;
        text = CString((const char*)p, (int)n);
        return true;
    }

private:
    const BYTE* m_data;
    DWORD m_length;
    DWORD m_at = 0;
};

int LoadFolders(RecordReader& r, CMailFolderMap& folders, const Refusal& refuse)
{
    folders.RemoveAll();
    DWORD count;
    if (!r.Take32(count))
        return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "folder count past the record");
    if (count > r.Left() / kFolderMinBytes)
        return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "folder count larger than the record holds");
    for (DWORD f = 0; f < count; ++f) {
        DWORD k;
        const BYTE* indexes;
        DWORD m;
        const BYTE* name;
        if (!r.Take32(k) || k > r.Left() / 4 || !r.TakeBytes(k * 4, indexes) || !r.Take32(m) ||
            !r.TakeBytes(m, name))
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "folder past the record");
        CFolderIndexList* list = folders.FindOrAdd(std::string((const char*)name, m).c_str());
        if (!list)
            return refuse(0, "no memory for a folder");
        std::vector<DWORD> values(k);
        for (DWORD i = 0; i < k; ++i)
            values[i] = Get32(indexes + 4 * i);
        if (!list->LoadFromFlat(values.data(), (int)k))
            return refuse(0, "no memory for a folder's indexes");
    }
    return 1;
}

int LoadAttachments(RecordReader& r, std::vector<CMailAttachmentRef>& refs, const Refusal& refuse)
{
    refs.clear();
    DWORD count;
    if (!r.Take32(count))
        return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "attachment count past the record");
    if (count > r.Left() / kAttachmentMinBytes)
        return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "attachment count larger than the record holds");
    refs.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        CMailAttachmentRef ref;
        if (!r.TakeText(ref.sourceName) || !r.TakeText(ref.name) || !r.Take32(ref.messageIndex))
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "attachment entry past the record");
        refs.push_back(std::move(ref));
    }
    return 1;
}

int LoadEntries(const BYTE* data, DWORD length, CMailEntryArray& list, const Refusal& refuse)
{
    const int n = (int)(length / CMailEntryArray::kEntrySize);
    if (!list.LoadFromFlat(data, n))
        return refuse(0, "no memory for a store entry list");
    return 1;
}

int LoadMessages(const BYTE* data, DWORD length, CMailMessageArray& messages, const Refusal& refuse)
{
    messages.RemoveAll();
    const DWORD n = length / (DWORD)CMailMessageRecord::kStoredSize;
    try {
        auto record = std::make_unique<CMailMessageRecord>();
        for (DWORD i = 0; i < n; ++i) {
            // Load keeps the texts terminated and the count within the slots.
            record->Load(data + (size_t)i * CMailMessageRecord::kStoredSize);
            messages.Add(*record);
        }
    } catch (CMemoryException* e) {
        e->Delete();
        return refuse(0, "no memory for the message records");
    }
    return 1;
}

int CheckFolderIndexes(const CMailFolderMap& folders, int messageCount, const Refusal& refuse)
{
    for (int f = 0; f < folders.GetCount(); ++f) {
        const CFolderIndexList* list = folders.GetList(f);
        for (int i = 0; list && i < list->GetCount(); ++i)
            if (*list->GetAt(i) >= (DWORD)messageCount)
                return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "folder index at or past the message count");
    }
    return 1;
}

class FileSink : public IEifSink {
public:
    explicit FileSink(HANDLE file) : m_file(file) {}
    int Write(const void* data, DWORD size) override
    {
        DWORD written = 0;
        return WriteFile(m_file, data, size, &written, nullptr) && written == size;
    }

private:
    HANDLE m_file;
};

class FileSource : public IEifSource {
public:
    FileSource(HANDLE file, ULONGLONG size) : m_file(file), m_left(size) {}
    int Read(void* data, DWORD size) override
    {
        if (size > m_left)
            return 0;
        BYTE* to = static_cast<BYTE*>(data);
        DWORD done = 0;
        while (done < size) {
            DWORD got = 0;
            if (!ReadFile(m_file, to + done, size - done, &got, nullptr) || got == 0)
                return 0;
            done += got;
        }
        m_left -= size;
        return 1;
    }
    ULONGLONG Remaining() const override { return m_left; }

private:
    HANDLE m_file;
    ULONGLONG m_left;
};

} // namespace

int WriteEifData(CMailResultModel& model, const char* mailName, ULONGLONG mailSize, IEifSink& out)
{
    const size_t n = mailName ? strlen(mailName) : 0;
    if (!out.Write(kEifHeader, (DWORD)kEifHeaderSize))
        return 0;
    if (!WriteRecordHead(out, EIF_TAG_IDENTITY, n + 12))
        return 0;
    std::vector<BYTE> identity;
    Put32(identity, (DWORD)n);
    if (n == 0 || !WriteBytes(out, identity))
        return 0;
    identity.assign(mailName, mailName + n);
    Put32(identity, (DWORD)mailSize);
    Put32(identity, (DWORD)(mailSize >> 32));
    if (!WriteBytes(out, identity))
        return 0;
    return WriteEntryList(out, EIF_TAG_ENTRIES_1, model.entryList1) &&
           WriteEntryList(out, EIF_TAG_ENTRIES_2, model.entryList2) &&
           WriteEntryList(out, EIF_TAG_ENTRIES_3, model.entryList3) && WriteMessages(out, model.messages) &&
           WriteFolders(out, EIF_TAG_LIVE_FOLDERS, model.liveFolders) &&
           WriteFolders(out, EIF_TAG_DELETED_FOLDERS, model.deletedFolders) &&
           WriteAttachments(out, model.attachmentRefs);
}

int ReadEifData(IEifSource& in, const char* mailName, ULONGLONG mailSize, CMailResultModel& result,
                EifLoadError* error)
{
    Refusal refuse(error);
    result.RemoveAll();
    BYTE header[kEifHeaderSize];
    if (!in.Read(header, (DWORD)kEifHeaderSize) || memcmp(header, kEifHeader, kEifHeaderSize) != 0)
        return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "header");
    bool identified = false;
    for (;;) {
        if (in.Remaining() < 4)
            break;
        BYTE head[8];
        if (!in.Read(head, 4))
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "record tag unreadable");
        const DWORD tag = Get32(head);
        if (tag < EIF_TAG_IDENTITY || tag > EIF_TAG_TEXT)
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "record tag out of range");
        if (!identified && tag != EIF_TAG_IDENTITY)
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "first record is no identity");
        if (!in.Read(head + 4, 4))
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "record length past the end");
        const DWORD length = Get32(head + 4);
        if (length > in.Remaining())
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "record longer than the file");
        if (AllocationShouldFail(length))
            return refuse(0, "no memory for a record");
        std::vector<BYTE> data;
        try {
            data.resize(length);
        } catch (const std::bad_alloc&) {
            return refuse(0, "no memory for a record");
        }
        if (length && !in.Read(data.data(), length))
            return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "record data unreadable");
        RecordReader r(data.data(), length);
        int ok = 1;
        switch (tag) {
        case EIF_TAG_IDENTITY: {
            DWORD n;
            const BYTE* name;
            const BYTE* size;
            if (identified)
                return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "second identity");
            if (!r.Take32(n) || n == 0 || !r.TakeBytes(n, name) || !r.TakeBytes(8, size))
                return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "identity past its record or without a name");
            const size_t ownLength = mailName ? strlen(mailName) : 0;
            if (ownLength != n || memcmp(name, mailName, n) != 0)
                return refuse(IDS_EIF_OTHER_NAME, "another mail file's name");
            if (((ULONGLONG)Get32(size + 4) << 32 | Get32(size)) != mailSize)
                return refuse(IDS_EIF_OTHER_SIZE, "another mail file's size");
            identified = true;
            break;
        }
        case EIF_TAG_MESSAGES:
            ok = LoadMessages(data.data(), length, result.messages, refuse);
            break;
        case EIF_TAG_ENTRIES_1:
        case EIF_TAG_ENTRIES_2:
        case EIF_TAG_ENTRIES_3:
            ok = LoadEntries(data.data(), length, *result.EntryList((int)(tag - EIF_TAG_ENTRIES_1 + 1)), refuse);
            break;
        case EIF_TAG_LIVE_FOLDERS:
            ok = LoadFolders(r, result.liveFolders, refuse);
            break;
        case EIF_TAG_DELETED_FOLDERS:
            ok = LoadFolders(r, result.deletedFolders, refuse);
            break;
        case EIF_TAG_ATTACHMENTS:
            ok = LoadAttachments(r, result.attachmentRefs, refuse);
            break;
        default: // a text record at the top level
            break;
        }
        if (!ok)
            return 0;
    }
    if (!identified)
        return refuse(IDS_EIF_NOT_A_RESULTS_FILE, "no identity");
    const int messageCount = result.messages.GetCount();
    return CheckFolderIndexes(result.liveFolders, messageCount, refuse) &&
           CheckFolderIndexes(result.deletedFolders, messageCount, refuse);
}

int WriteEifFile(const char* path, CMailResultModel& model, const char* mailName, ULONGLONG mailSize)
{
    HANDLE file = CreateFile(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    FileSink sink(file);
    int result = WriteEifData(model, mailName, mailSize, sink);
    if (!CloseHandle(file))
        result = 0;
    return result;
}

int ReadEifFile(const char* path, CMailResultModel& target, const char* mailName, ULONGLONG mailSize,
                EifLoadError* error)
{
    HANDLE file = CreateFile(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    LARGE_INTEGER size = {};
    EifLoadError own;
    EifLoadError* err = error ? error : &own;
    int result = 0;
    if (GetFileSizeEx(file, &size) && size.QuadPart >= 0) {
        FileSource source(file, (ULONGLONG)size.QuadPart);
        auto loaded = std::make_unique<CMailResultModel>();
        result = ReadEifData(source, mailName, mailSize, *loaded, err);
        if (result)
            target.SwapResults(*loaded);
    } else {
        err->messageId = IDS_EIF_NOT_A_RESULTS_FILE;
        err->reason = "size unknown";
    }
    CloseHandle(file);
    if (!result && err->messageId)
        PromptMessageId(err->messageId, MB_OK);
    return result;
}
