#include "platform/win32/StructuredStorage.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const size_t kSector = 512;
const size_t kMini = 64;
const ULONGLONG kMiniCutoff = 4096;
// Version 3 keeps stream sizes to 31 bits.
const ULONGLONG kMostStream = 0x80000000ull;
const size_t kFlushBytes = 1 << 20;
const DWORD kFree = 0xFFFFFFFF;
const DWORD kEnd = 0xFFFFFFFE;
const DWORD kFatMark = 0xFFFFFFFD;
const DWORD kDifatMark = 0xFFFFFFFC;
const DWORD kNoStream = 0xFFFFFFFF;
// Sector numbers above this are marks.
const DWORD kMostSector = 0xFFFFFFF9;

HRESULT FromErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return STG_E_MEDIUMFULL;
    case EACCES:
    case EPERM:
    case EROFS:
        return STG_E_ACCESSDENIED;
    case ENOMEM:
        return STG_E_INSUFFICIENTMEMORY;
    case ENOENT:
    case ENOTDIR:
        return STG_E_PATHNOTFOUND;
    default:
        return STG_E_WRITEFAULT;
    }
}

void Put16(BYTE* p, WORD v)
{
    p[0] = (BYTE)v;
    p[1] = (BYTE)(v >> 8);
}

void Put32(BYTE* p, DWORD v)
{
    Put16(p, (WORD)v);
    Put16(p + 2, (WORD)(v >> 16));
}

WCHAR UpperUnit(WCHAR c)
{
    if (c >= u'a' && c <= u'z')
        return (WCHAR)(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return (WCHAR)(c - 32);
    if (c == 0xFF)
        return 0x178;
    return c;
}

// Directory order: shorter names first, then by the upper-cased units.
int CompareNames(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        WCHAR x = UpperUnit(a[i]), y = UpperUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool ValidName(const std::u16string& name)
{
    if (name.empty() || name.size() > 31)
        return false;
    for (WCHAR c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!')
            return false;
    return true;
}

struct StreamData {
    std::u16string name;
    ULONGLONG size = 0;
    std::vector<BYTE> head;      // bytes not yet in sectors
    std::vector<DWORD> sectors;  // sectors written, in order
    bool removed = false;
    // Set when the storage is finished.
    DWORD start = kEnd;
};

// One compound file under construction; the storage and its streams share it.
class DocfileBuilder {
public:
    DocfileBuilder(int fd, std::string target, std::string folder, std::string namedTemp, bool replace)
        : m_fd(fd), m_target(std::move(target)), m_folder(std::move(folder)), m_namedTemp(std::move(namedTemp)),
          m_replace(replace)
    {
    }
    ~DocfileBuilder() { Discard(); }

    HRESULT State() const { return m_finished ? STG_E_REVERTED : m_failure; }

    StreamData* Find(const std::u16string& name)
    {
        for (auto& s : m_streams)
            if (!s->removed && CompareNames(s->name, name) == 0)
                return s.get();
        return nullptr;
    }

    StreamData* Add(const std::u16string& name)
    {
        m_streams.push_back(std::make_unique<StreamData>());
        m_streams.back()->name = name;
        return m_streams.back().get();
    }

    HRESULT Write(StreamData& s, const BYTE* data, ULONG count)
    {
        if (HRESULT hr = State(); hr != S_OK)
            return hr;
        if (s.size + count > kMostStream)
            return Fail(STG_E_MEDIUMFULL);
        s.head.insert(s.head.end(), data, data + count);
        s.size += count;
        if (s.size >= kMiniCutoff) {
            size_t whole = s.head.size() / kSector * kSector;
            if (whole && !Append(s.head.data(), whole, s.sectors))
                return m_failure;
            s.head.erase(s.head.begin(), s.head.begin() + (ptrdiff_t)whole);
        }
        return S_OK;
    }

    HRESULT Read(const StreamData& s, ULONGLONG at, BYTE* out, ULONG count, ULONG& read)
    {
        read = 0;
        if (m_finished)
            return STG_E_REVERTED;
        const ULONGLONG inSectors = (ULONGLONG)s.sectors.size() * kSector;
        while (read < count && at < s.size) {
            if (at < inSectors) {
                if (!FlushPending())
                    return m_failure;
                size_t inSector = (size_t)(at % kSector);
                size_t n = std::min<ULONGLONG>({(ULONGLONG)(kSector - inSector), (ULONGLONG)(count - read), inSectors - at});
                off_t offset = (off_t)(((ULONGLONG)s.sectors[(size_t)(at / kSector)] + 1) * kSector + inSector);
                ssize_t got = pread(m_fd, out + read, n, offset);
                if (got <= 0)
                    return STG_E_WRITEFAULT;
                read += (ULONG)got;
                at += (ULONGLONG)got;
            } else {
                size_t n = (size_t)std::min<ULONGLONG>(count - read, s.size - at);
                memcpy(out + read, s.head.data() + (size_t)(at - inSectors), n);
                read += (ULONG)n;
                at += n;
            }
        }
        return S_OK;
    }

    // Lays out the mini stream, the directory and the tables, writes the
    // header and gives the file its name. Nothing remains on failure.
    HRESULT Finish()
    {
        if (m_finished)
            return m_failure;
        if (m_failure == S_OK)
            Build();
        m_finished = true;
        if (m_failure == S_OK)
            Publish();
        Discard();
        return m_failure;
    }

private:
    HRESULT Fail(HRESULT hr)
    {
        if (m_failure == S_OK)
            m_failure = hr;
        return m_failure;
    }

    bool FlushPending()
    {
        size_t done = 0;
        while (done < m_pending.size()) {
            ssize_t n = pwrite(m_fd, m_pending.data() + done, m_pending.size() - done, (off_t)(m_pendingAt + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                Fail(FromErrno(errno));
                return false;
            }
            done += (size_t)n;
        }
        m_pendingAt += m_pending.size();
        m_pending.clear();
        return true;
    }

    // Appends bytes as new sectors (the last padded with zeros).
    bool Append(const BYTE* data, size_t bytes, std::vector<DWORD>& chain)
    {
        size_t sectors = (bytes + kSector - 1) / kSector;
        if ((ULONGLONG)m_nextSector + sectors > kMostSector) {
            Fail(STG_E_MEDIUMFULL);
            return false;
        }
        for (size_t i = 0; i < sectors; ++i)
            chain.push_back(m_nextSector++);
        m_pending.insert(m_pending.end(), data, data + bytes);
        m_pending.resize(m_pending.size() + (sectors * kSector - bytes), 0);
        return m_pending.size() < kFlushBytes || FlushPending();
    }

    struct Entry {
        const std::u16string* name;
        BYTE type;
        BYTE color = 1;
        DWORD left = kNoStream, right = kNoStream, child = kNoStream;
        DWORD start = kEnd;
        ULONGLONG size = 0;
    };

    // A balanced tree over entries [lo, hi) (ids lo + 1 ...): the nodes of
    // the last, partial level red, the others black.
    DWORD Tree(std::vector<Entry>& entries, size_t lo, size_t hi, int depth, int fullLevels)
    {
        if (lo >= hi)
            return kNoStream;
        size_t mid = (lo + hi) / 2;
        Entry& e = entries[mid + 1];
        e.color = depth >= fullLevels ? 0 : 1;
        e.left = Tree(entries, lo, mid, depth + 1, fullLevels);
        e.right = Tree(entries, mid + 1, hi, depth + 1, fullLevels);
        return (DWORD)(mid + 1);
    }

    void Build()
    {
        std::vector<StreamData*> live;
        for (auto& s : m_streams)
            if (!s->removed)
                live.push_back(s.get());
        std::sort(live.begin(), live.end(),
                  [](const StreamData* a, const StreamData* b) { return CompareNames(a->name, b->name) < 0; });

        // Large streams' last sectors; small ones into the mini stream.
        std::vector<BYTE> mini;
        std::vector<DWORD> miniFat;
        for (StreamData* s : live) {
            if (s->size >= kMiniCutoff) {
                if (!s->head.empty() && !Append(s->head.data(), s->head.size(), s->sectors))
                    return;
                s->head.clear();
                s->start = s->sectors.empty() ? kEnd : s->sectors[0];
            } else if (s->size) {
                DWORD first = (DWORD)(mini.size() / kMini);
                size_t count = ((size_t)s->size + kMini - 1) / kMini;
                mini.insert(mini.end(), s->head.begin(), s->head.end());
                mini.resize(mini.size() + (count * kMini - s->head.size()), 0);
                for (size_t i = 0; i < count; ++i)
                    miniFat.push_back(i + 1 < count ? first + (DWORD)i + 1 : kEnd);
                s->start = first;
            }
        }
        std::vector<DWORD> rootChain, miniFatChain, directoryChain;
        if (!mini.empty() && !Append(mini.data(), mini.size(), rootChain))
            return;
        if (!miniFat.empty()) {
            std::vector<BYTE> bytes(((miniFat.size() * 4 + kSector - 1) / kSector) * kSector, 0xFF);
            for (size_t i = 0; i < miniFat.size(); ++i)
                Put32(&bytes[i * 4], miniFat[i]);
            if (!Append(bytes.data(), bytes.size(), miniFatChain))
                return;
        }

        // The directory: the root, then the streams in name order.
        static const std::u16string rootName = u"Root Entry";
        std::vector<Entry> entries;
        entries.push_back({&rootName, 5});
        entries[0].start = rootChain.empty() ? kEnd : rootChain[0];
        entries[0].size = mini.size();
        for (StreamData* s : live) {
            entries.push_back({&s->name, 2});
            entries.back().start = s->size ? s->start : kEnd;
            entries.back().size = s->size;
        }
        int fullLevels = 0;
        while (((size_t)2 << fullLevels) - 1 <= live.size())
            ++fullLevels;
        entries[0].child = Tree(entries, 0, live.size(), 0, fullLevels);
        std::vector<BYTE> directory(((entries.size() + 3) / 4) * 4 * 128, 0);
        for (size_t i = 0; i < directory.size() / 128; ++i) {
            BYTE* p = &directory[i * 128];
            Put32(p + 68, kNoStream);
            Put32(p + 72, kNoStream);
            Put32(p + 76, kNoStream);
            if (i >= entries.size())
                continue;
            const Entry& e = entries[i];
            for (size_t c = 0; c < e.name->size(); ++c)
                Put16(p + 2 * c, (WORD)(*e.name)[c]);
            Put16(p + 64, (WORD)((e.name->size() + 1) * 2));
            p[66] = e.type;
            p[67] = e.color;
            Put32(p + 68, e.left);
            Put32(p + 72, e.right);
            Put32(p + 76, e.child);
            Put32(p + 116, e.start);
            Put32(p + 120, (DWORD)e.size);
        }
        if (!Append(directory.data(), directory.size(), directoryChain))
            return;

        // The FAT and DIFAT sectors follow everything else.
        const ULONGLONG data = m_nextSector;
        ULONGLONG fat = 0, difat = 0;
        for (;;) {
            ULONGLONG f = (data + fat + difat + 127) / 128;
            ULONGLONG d = f > 109 ? (f - 109 + 126) / 127 : 0;
            if (f == fat && d == difat)
                break;
            fat = f;
            difat = d;
        }
        if (data + fat + difat > kMostSector) {
            Fail(STG_E_MEDIUMFULL);
            return;
        }
        std::vector<DWORD> table((size_t)fat * 128, kFree);
        auto link = [&](const std::vector<DWORD>& chain) {
            for (size_t i = 0; i < chain.size(); ++i)
                table[chain[i]] = i + 1 < chain.size() ? chain[i + 1] : kEnd;
        };
        for (StreamData* s : live)
            if (s->size >= kMiniCutoff)
                link(s->sectors);
        link(rootChain);
        link(miniFatChain);
        link(directoryChain);
        const DWORD firstFat = (DWORD)data, firstDifat = (DWORD)(data + fat);
        for (DWORD i = 0; i < fat; ++i)
            table[firstFat + i] = kFatMark;
        for (DWORD i = 0; i < difat; ++i)
            table[firstDifat + i] = kDifatMark;
        std::vector<BYTE> bytes(table.size() * 4);
        for (size_t i = 0; i < table.size(); ++i)
            Put32(&bytes[i * 4], table[i]);
        std::vector<DWORD> placed;
        if (!Append(bytes.data(), bytes.size(), placed))
            return;
        if (difat) {
            std::vector<BYTE> d((size_t)difat * kSector, 0xFF);
            for (ULONGLONG i = 109; i < fat; ++i) {
                ULONGLONG k = i - 109;
                Put32(&d[(size_t)(k / 127) * kSector + (size_t)(k % 127) * 4], firstFat + (DWORD)i);
            }
            for (DWORD i = 0; i < difat; ++i)
                Put32(&d[(size_t)i * kSector + 508], i + 1 < difat ? firstDifat + i + 1 : kEnd);
            placed.clear();
            if (!Append(d.data(), d.size(), placed))
                return;
        }
        if (!FlushPending())
            return;

        BYTE header[kSector];
        memset(header, 0, sizeof header);
        static const BYTE signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        memcpy(header, signature, 8);
        Put16(header + 0x18, 0x003E);
        Put16(header + 0x1A, 3);
        Put16(header + 0x1C, 0xFFFE);
        Put16(header + 0x1E, 9);
        Put16(header + 0x20, 6);
        Put32(header + 0x2C, (DWORD)fat);
        Put32(header + 0x30, directoryChain[0]);
        Put32(header + 0x38, (DWORD)kMiniCutoff);
        Put32(header + 0x3C, miniFatChain.empty() ? kEnd : miniFatChain[0]);
        Put32(header + 0x40, (DWORD)miniFatChain.size());
        Put32(header + 0x44, difat ? firstDifat : kEnd);
        Put32(header + 0x48, (DWORD)difat);
        for (DWORD i = 0; i < 109; ++i)
            Put32(header + 0x4C + 4 * i, i < fat ? firstFat + i : kFree);
        m_pendingAt = 0;
        m_pending.assign(header, header + kSector);
        FlushPending();
    }

    void Publish()
    {
        // A file that replaces another is on the disk before the name moves.
        if (m_replace && fsync(m_fd) != 0) {
            Fail(FromErrno(errno));
            return;
        }
        std::string source = m_namedTemp;
        if (source.empty())
            source = "/proc/self/fd/" + std::to_string(m_fd);
        const int flags = m_namedTemp.empty() ? AT_SYMLINK_FOLLOW : 0;
        if (!m_replace) {
            // A link never replaces a file that appeared meanwhile.
            if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, m_target.c_str(), flags) != 0)
                Fail(errno == EEXIST ? STG_E_FILEALREADYEXISTS : FromErrno(errno));
            return;
        }
        if (!m_namedTemp.empty()) {
            if (rename(m_namedTemp.c_str(), m_target.c_str()) != 0)
                Fail(FromErrno(errno));
            else
                m_namedTemp.clear();
            return;
        }
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[32];
            snprintf(suffix, sizeof suffix, ".stg%08x", (unsigned)random());
            std::string temp = m_folder + "/" + suffix;
            if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), flags) != 0) {
                if (errno == EEXIST)
                    continue;
                Fail(FromErrno(errno));
                return;
            }
            if (rename(temp.c_str(), m_target.c_str()) != 0) {
                Fail(FromErrno(errno));
                unlink(temp.c_str());
            }
            return;
        }
        Fail(STG_E_WRITEFAULT);
    }

    void Discard()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
        if (!m_namedTemp.empty())
            unlink(m_namedTemp.c_str());
        m_namedTemp.clear();
        // Streams still open keep their records; their bytes go.
        for (auto& s : m_streams) {
            std::vector<BYTE>().swap(s->head);
            std::vector<DWORD>().swap(s->sectors);
        }
        std::vector<BYTE>().swap(m_pending);
    }

    int m_fd;
    std::string m_target, m_folder, m_namedTemp;
    bool m_replace;
    bool m_finished = false;
    HRESULT m_failure = S_OK;
    DWORD m_nextSector = 0;
    ULONGLONG m_pendingAt = kSector;
    std::vector<BYTE> m_pending;
    std::vector<std::unique_ptr<StreamData>> m_streams;
};

class DocfileStream : public IStream {
public:
    DocfileStream(std::shared_ptr<DocfileBuilder> builder, StreamData* data, bool writable)
        : m_builder(std::move(builder)), m_data(data), m_writable(writable)
    {
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        ULONG left = --m_references;
        if (!left)
            delete this;
        return left;
    }
    HRESULT Write(const void* data, ULONG count, ULONG* written) override
    {
        if (written)
            *written = 0;
        if (!data && count)
            return STG_E_INVALIDPOINTER;
        if (!m_writable)
            return STG_E_ACCESSDENIED;
        if (HRESULT hr = m_builder->State(); hr != S_OK)
            return hr;
        if (m_data->removed)
            return STG_E_REVERTED;
        HRESULT hr = m_builder->Write(*m_data, (const BYTE*)data, count);
        if (hr == S_OK && written)
            *written = count;
        return hr;
    }
    HRESULT Read(void* data, ULONG count, ULONG* read) override
    {
        if (read)
            *read = 0;
        if (!data && count)
            return STG_E_INVALIDPOINTER;
        if (m_builder->State() == STG_E_REVERTED || m_data->removed)
            return STG_E_REVERTED;
        ULONG got = 0;
        HRESULT hr = m_builder->Read(*m_data, m_position, (BYTE*)data, count, got);
        m_position += got;
        if (read)
            *read = got;
        return hr;
    }

private:
    ~DocfileStream() override = default;
    std::shared_ptr<DocfileBuilder> m_builder;
    StreamData* m_data;
    bool m_writable;
    ULONGLONG m_position = 0;
    ULONG m_references = 1;
};

class DocfileStorage : public IStorage {
public:
    explicit DocfileStorage(std::shared_ptr<DocfileBuilder> builder) : m_builder(std::move(builder)) {}
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        ULONG left = --m_references;
        if (!left) {
            m_builder->Finish();
            delete this;
        }
        return left;
    }
    HRESULT CreateStream(LPCWSTR name, DWORD mode, DWORD, DWORD, IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (!name)
            return STG_E_INVALIDPOINTER;
        if (!(mode & STGM_SHARE_EXCLUSIVE) || !(mode & (STGM_WRITE | STGM_READWRITE)) || (mode & STGM_TRANSACTED))
            return STG_E_INVALIDFLAG;
        std::u16string text(name);
        if (!ValidName(text))
            return STG_E_INVALIDNAME;
        if (HRESULT hr = m_builder->State(); hr != S_OK)
            return hr;
        if (StreamData* old = m_builder->Find(text)) {
            if (!(mode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            old->removed = true;
        }
        *stream = new DocfileStream(m_builder, m_builder->Add(text), true);
        return S_OK;
    }
    HRESULT OpenStream(LPCWSTR name, void*, DWORD mode, DWORD, IStream** stream) override
    {
        if (!stream)
            return STG_E_INVALIDPOINTER;
        *stream = nullptr;
        if (!name)
            return STG_E_INVALIDPOINTER;
        if (!(mode & STGM_SHARE_EXCLUSIVE))
            return STG_E_INVALIDFLAG;
        if (HRESULT hr = m_builder->State(); hr != S_OK)
            return hr;
        StreamData* data = m_builder->Find(name);
        if (!data)
            return STG_E_FILENOTFOUND;
        *stream = new DocfileStream(m_builder, data, false);
        return S_OK;
    }
    HRESULT Commit(DWORD) override { return m_builder->Finish(); }

private:
    ~DocfileStorage() override = default;
    std::shared_ptr<DocfileBuilder> m_builder;
    ULONG m_references = 1;
};
}

HRESULT StgCreateDocfile(LPCWSTR name, DWORD mode, DWORD, IStorage** storage)
{
    if (!storage)
        return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    if (!name)
        return STG_E_INVALIDPOINTER;
    if (mode & STGM_TRANSACTED)
        return STG_E_INVALIDFLAG;
    std::string windowsPath;
    int wideLength = 0;
    while (name[wideLength])
        ++wideLength;
    int bytes = WideCharToMultiByte(CP_ACP, 0, name, wideLength, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return STG_E_INVALIDNAME;
    windowsPath.resize((size_t)bytes);
    WideCharToMultiByte(CP_ACP, 0, name, wideLength, &windowsPath[0], bytes, nullptr, nullptr);
    MappedPath mapped;
    if (!MapWindowsPath(windowsPath.c_str(), mapped))
        return STG_E_PATHNOTFOUND;
    if (mapped.kind != PathKind::File)
        return STG_E_ACCESSDENIED;
    const std::string& target = mapped.hostPath;
    const bool replace = (mode & STGM_CREATE) != 0;
    struct stat st;
    if (lstat(target.c_str(), &st) == 0) {
        if (!replace)
            return STG_E_FILEALREADYEXISTS;
        if (S_ISDIR(st.st_mode))
            return STG_E_ACCESSDENIED;
    }
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    std::string namedTemp;
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a hidden name, removed on failure.
        std::random_device random;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            char suffix[32];
            snprintf(suffix, sizeof suffix, "/.stg%08x", (unsigned)random());
            namedTemp = folder + suffix;
            fd = open(namedTemp.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0 && errno != EEXIST)
                break;
        }
        if (fd < 0)
            namedTemp.clear();
    }
    if (fd < 0)
        return FromErrno(errno);
    auto builder = std::make_shared<DocfileBuilder>(fd, target, folder, namedTemp, replace);
    *storage = new DocfileStorage(std::move(builder));
    return S_OK;
}
