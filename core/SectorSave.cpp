#include "core/SectorSave.h"

#include "core/BinImageHandleFile.h"
#include "core/BinImageWriter.h"
#include "core/BlockCoder.h"
#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

namespace {
const UINT IDS_DESTINATION_FULL = 37335;
const UINT IDS_DESTINATION_PROTECTED = 51830;
const UINT IDS_FAT32_DESTINATION = 51800;
const UINT IDS_FAT16_DESTINATION = 51801;
const UINT IDS_ZERO_FILLED_SECTORS = 51844;
const UINT IDS_DUMP_TOO_LARGE = 51845;
const DWORD ERROR_WRITE_PROTECTED = 19;
const DWORD ERROR_DISK_FULL_CODE = 112;
// The dump's offset column holds 8 hexadecimal digits.
const ULONGLONG MAX_DUMP_BYTES = 0x100000000ull;
// Smaller clusters are saved in blocks of this many bytes.
const DWORD MIN_CLUSTER_BLOCK = 4096;
const DWORD SMALL_CLUSTER_BLOCK = 32768;
// Source reads of small blocks are gathered up to this many bytes; an image
// save codes the blocks of one read on several threads.
const size_t READ_CHUNK_BYTES = 65536;
const size_t IMAGE_CHUNK_BYTES = 1 << 20;
const unsigned MAX_CODING_THREADS = 4;

// Codes count blocks of blockBytes (the last one lastBytes) with the version 2
// block code; a block that cannot be coded is marked to be stored plain.
void CodeBlocks(const BYTE* data, DWORD count, size_t blockBytes, size_t lastBytes,
                std::vector<std::vector<BYTE>>& coded, std::vector<char>& ok)
{
    coded.resize(count);
    ok.assign(count, 0);
    unsigned threads = std::max(1u, std::min({std::thread::hardware_concurrency(), MAX_CODING_THREADS, (unsigned)count}));
    auto work = [&](unsigned first) {
        CBinBlockCoder coder;
        for (DWORD i = first; i < count; i += threads) {
            size_t bytes = i + 1 == count ? lastBytes : blockBytes;
            ok[i] = coder.Encode(data + i * blockBytes, bytes, coded[i]) ? 1 : 0;
        }
    };
    std::vector<std::thread> pool;
    try {
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(work, t);
    } catch (const std::system_error&) {
        // Fewer threads: the ones that did not start are done here.
        for (unsigned t = (unsigned)pool.size() + 1; t < threads; ++t)
            for (DWORD i = t; i < count; i += threads)
                ok[i] = 2;
    }
    work(0);
    for (std::thread& t : pool)
        t.join();
    for (DWORD i = 0; i < count; ++i)
        if (ok[i] == 2) {
            CBinBlockCoder coder;
            size_t bytes = i + 1 == count ? lastBytes : blockBytes;
            ok[i] = coder.Encode(data + i * blockBytes, bytes, coded[i]) ? 1 : 0;
        }
}

std::string Replace(std::string text, const char* mark, const std::string& value)
{
    size_t at = text.find(mark);
    if (at != std::string::npos)
        text.replace(at, strlen(mark), value);
    return text;
}

// "00" to "FF".
struct HexPairs {
    char pair[256][2];
    HexPairs()
    {
        const char* digits = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            pair[i][0] = digits[i >> 4];
            pair[i][1] = digits[i & 15];
        }
    }
};
const HexPairs g_hex;

void FormatLine(char* line, DWORD offset, const BYTE* bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    for (int i = 7; i >= 0; --i) {
        line[i] = digits[offset & 15];
        offset >>= 4;
    }
    line[8] = ' ';
    line[9] = ' ';
    char* p = line + 10;
    for (int i = 0; i < 16; ++i) {
        p[0] = g_hex.pair[bytes[i]][0];
        p[1] = g_hex.pair[bytes[i]][1];
        p[2] = ' ';
        p += 3;
    }
    p[0] = ' ';
    p[1] = ' ';
    p += 2;
    for (int i = 0; i < 16; ++i)
        p[i] = bytes[i] >= 0x20 && bytes[i] < 0x7F ? (char)bytes[i] : '.'; // DEL is a control
    p[16] = '\r';
    p[17] = '\n';
}
}

CSectorSave::CSectorSave() = default;

CSectorSave::~CSectorSave()
{
    Release();
}

BOOL CSectorSave::Prepare()
{
    m_volume = m_document ? m_document->GetSaveVolume() : nullptr;
    if (!m_volume || !m_document->IsSourceSet() || m_volume->m_sectorSize == 0) {
        Fail();
        return FALSE;
    }
    DWORD sectorSize = m_volume->m_sectorSize;
    DWORD perCluster = m_volume->m_sectorsPerCluster ? m_volume->m_sectorsPerCluster : 1;
    m_sectorsPerBlock = perCluster * sectorSize < MIN_CLUSTER_BLOCK ? SMALL_CLUSTER_BLOCK / sectorSize : perCluster;
    if (m_sectorsPerBlock == 0)
        m_sectorsPerBlock = 1;
    m_blockBytes = (size_t)m_sectorsPerBlock * sectorSize;
    try {
        m_block.assign(m_blockBytes + 16, 0);
        m_lines.resize(m_blockBytes / 16 * HEX_DUMP_LINE_BYTES);
    } catch (const std::bad_alloc&) {
        m_block.clear();
        Fail();
        return FALSE;
    }
    return TRUE;
}

void CSectorSave::Release()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    m_writer.reset();
    m_imageFile.reset();
    std::vector<BYTE>().swap(m_block);
    std::vector<BYTE>().swap(m_chunk);
    std::vector<char>().swap(m_lines);
}

ULONGLONG CSectorSave::DumpExtent() const
{
    ULONGLONG bytes = 0;
    ULONGLONG block = (ULONGLONG)m_sectorsPerBlock * m_volume->m_sectorSize;
    for (DWORD r = 0; r < m_rangeCount; ++r) {
        ULONGLONG n = (ULONGLONG)m_ranges[r].last - m_ranges[r].first + 1;
        bytes += (n + m_sectorsPerBlock - 1) / m_sectorsPerBlock * block;
    }
    return bytes;
}

BOOL CSectorSave::CreateOutputFile()
{
    m_protected = 0;
    m_refused = 0;
    m_dumpOffset = 0;
    m_created = false;
    m_totalSectors = 0;
    if (!m_volume || m_block.empty() || !m_ranges) {
        Fail();
        m_refused = 1;
        return FALSE;
    }
    for (DWORD r = 0; r < m_rangeCount; ++r)
        if (m_ranges[r].last >= m_ranges[r].first)
            m_totalSectors += (ULONGLONG)m_ranges[r].last - m_ranges[r].first + 1;
    m_remaining = m_totalSectors;
    if (m_totalSectors == 0) {
        Fail();
        m_refused = 1;
        return FALSE;
    }
    if (m_mode == SECTOR_SAVE_HEX && DumpExtent() >= MAX_DUMP_BYTES) {
        PromptMessage(IDS_DUMP_TOO_LARGE, LoadStringText(IDS_DUMP_TOO_LARGE), MB_ICONERROR | MB_OK);
        Fail();
        m_refused = 1;
        return FALSE;
    }
    if (m_host) {
        m_host->SetProgress(0);
        CString total;
        total.Format("%llu", (unsigned long long)(m_totalSectors * m_volume->m_sectorSize));
        m_host->ShowTotalText(total);
    }
    const char* path = m_outputPath.GetString();
    if (m_document && m_document->RefuseSameDriveDestination(path)) {
        Fail();
        m_refused = 1;
        return FALSE;
    }
    if (GetFileAttributes(path) != INVALID_FILE_ATTRIBUTES) {
        if (m_document && m_document->IsDeleteProtectedDestination(path)) {
            m_protected = 1;
            Fail();
            return FALSE;
        }
        SetFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
        DeleteFile(path);
    }
    m_file = CreateFile(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        m_lastError = GetLastError();
        Fail();
        return FALSE;
    }
    m_created = true;
    if (m_mode == SECTOR_SAVE_IMAGE) {
        std::vector<CBinRange> ranges;
        for (DWORD r = 0; r < m_rangeCount; ++r)
            if (m_ranges[r].last >= m_ranges[r].first)
                ranges.push_back(CBinRange{m_ranges[r].first, m_ranges[r].last});
        m_imageFile = std::make_unique<CBinImageHandleFile>(m_file);
        m_writer = std::make_unique<CBinImageWriter>(*m_imageFile, m_volume->m_sectorSize, m_sectorsPerBlock,
                                                     std::move(ranges));
        if (!m_writer->WriteBinHeader(2)) {
            m_lastError = GetLastError();
            Fail();
            return FALSE;
        }
    }
    return TRUE;
}

BOOL CSectorSave::CloseOutputFile()
{
    if (m_file == INVALID_HANDLE_VALUE)
        return TRUE;
    CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_writer.reset();
    m_imageFile.reset();
    if (!m_keep) {
        Fail();
        return FALSE;
    }
    return TRUE;
}

BOOL CSectorSave::WriteHexDumpBlock(const BYTE* buffer, DWORD count, DWORD& written)
{
    written = 0;
    if (m_mode == SECTOR_SAVE_IMAGE) {
        DWORD done = 0;
        if (!WriteFile(m_file, buffer, count, &done, nullptr) || done != count)
            return FALSE;
        written = count;
        return TRUE;
    }
    if (m_mode != SECTOR_SAVE_HEX)
        return FALSE;
    DWORD lines = count / 16;
    size_t bytes = (size_t)lines * HEX_DUMP_LINE_BYTES;
    if (m_lines.size() < bytes)
        m_lines.resize(bytes);
    for (DWORD i = 0; i < lines; ++i)
        FormatLine(&m_lines[(size_t)i * HEX_DUMP_LINE_BYTES], (DWORD)(m_dumpOffset + (ULONGLONG)i * 16),
                   buffer + (size_t)i * 16);
    DWORD done = 0;
    if (!WriteFile(m_file, m_lines.data(), (DWORD)bytes, &done, nullptr) || done != bytes)
        return FALSE;
    written = count;
    return TRUE;
}

BOOL CSectorSave::ReportFatDestinationFailure()
{
    const char* path = m_outputPath.GetString();
    std::string root;
    if (path[0] >= 'A' && path[0] <= 'Z') {
        root = std::string(1, path[0]) + ":\\";
    } else if (path[0] == '\\') {
        int slashes = 0;
        size_t i = 0;
        for (; path[i] && slashes < 4; ++i)
            if (path[i] == '\\')
                ++slashes;
        if (slashes < 4)
            return FALSE;
        root.assign(path, i);
    } else {
        return FALSE;
    }
    char fsName[64] = {0};
    if (!GetVolumeInformation(root.c_str(), nullptr, 0, nullptr, nullptr, nullptr, fsName, sizeof fsName))
        return FALSE;
    int kind = 0;
    if (strcmp(fsName, "FAT16") == 0)
        kind = 1;
    else if (strcmp(fsName, "FAT32") == 0)
        kind = 2;
    else if (strcmp(fsName, "NTFS") == 0)
        kind = 3;
    else if (strncmp(fsName, "FAT", 3) == 0)
        kind = 1;
    if (kind == 0 || kind == 3)
        return FALSE;
    DWORD perCluster = 0, sectorBytes = 0, freeClusters = 0, clusters = 0;
    if (!GetDiskFreeSpace(root.c_str(), &perCluster, &sectorBytes, &freeClusters, &clusters))
        return FALSE;
    if ((ULONGLONG)sectorBytes * freeClusters * perCluster == 0)
        return FALSE;
    UINT id = kind == 1 ? IDS_FAT16_DESTINATION : IDS_FAT32_DESTINATION;
    PromptMessage(id, Replace(LoadStringText(id), "%s", path), MB_ICONERROR | MB_OK);
    return TRUE;
}

BOOL CSectorSave::SaveRanges()
{
    const DWORD sectorSize = m_volume->m_sectorSize;
    // Small blocks are read from the source several at a time; each is
    // still written, counted and checked for cancel on its own.
    const size_t chunkBytes = m_mode == SECTOR_SAVE_IMAGE ? IMAGE_CHUNK_BYTES : READ_CHUNK_BYTES;
    const DWORD readBlocks = m_blockBytes < chunkBytes ? (DWORD)(chunkBytes / m_blockBytes) : 1;
    std::vector<std::vector<BYTE>> coded;
    std::vector<char> codedOk;
    if (m_chunk.size() < (size_t)readBlocks * m_blockBytes + 16)
        m_chunk.assign((size_t)readBlocks * m_blockBytes + 16, 0);
    for (DWORD r = 0; r < m_rangeCount; ++r) {
        if (m_ranges[r].last < m_ranges[r].first)
            continue;
        ULONGLONG sector = m_ranges[r].first;
        const ULONGLONG last = m_ranges[r].last;
        ULONGLONG left = last - sector + 1;
        while (sector <= last) {
            DWORD chunkSectors = (DWORD)std::min<ULONGLONG>((ULONGLONG)readBlocks * m_sectorsPerBlock, left);
            int got = m_volume->ReadSectors(m_chunk.data(), sector, (int)chunkSectors);
            if (got < 0)
                got = 0;
            if ((DWORD)got < chunkSectors) {
                memset(m_chunk.data() + (size_t)got * sectorSize, 0, (size_t)(chunkSectors - got) * sectorSize);
                m_zeroFilled += chunkSectors - (DWORD)got;
            }
            const DWORD blocks = (chunkSectors + m_sectorsPerBlock - 1) / m_sectorsPerBlock;
            if (m_mode == SECTOR_SAVE_IMAGE)
                CodeBlocks(m_chunk.data(), blocks, m_blockBytes,
                           (size_t)(chunkSectors - (blocks - 1) * m_sectorsPerBlock) * sectorSize, coded, codedOk);
            for (DWORD done = 0, b = 0; done < chunkSectors; ++b) {
                DWORD count = std::min<DWORD>(m_sectorsPerBlock, chunkSectors - done);
                const BYTE* block = m_chunk.data() + (size_t)done * sectorSize;
                if (m_host)
                    m_host->PumpOne();
                BOOL written;
                if (m_mode == SECTOR_SAVE_IMAGE) {
                    ULONGLONG bytes = 0;
                    written = m_writer && m_writer->WriteCodedBinBlock(block, codedOk[b] ? &coded[b] : nullptr, bytes,
                                                                       sector, count);
                } else {
                    DWORD bytes = 0;
                    written = WriteHexDumpBlock(block, count * sectorSize, bytes);
                }
                if (!written) {
                    m_lastError = GetLastError();
                    m_success = 0;
                    m_keep = 0;
                    return FALSE;
                }
                done += count;
                sector += count;
                left -= count;
                m_remaining -= count;
                m_dumpOffset += m_blockBytes;
                if (m_host)
                    m_host->SetProgress((int)((m_totalSectors - m_remaining) * 100 / m_totalSectors));
                if (m_cancel)
                    return TRUE;
            }
        }
    }
    return TRUE;
}

void CSectorSave::DeleteOutput()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    m_writer.reset();
    m_imageFile.reset();
    if (m_created)
        DeleteFile(m_outputPath.GetString());
    m_created = false;
}

int CSectorSave::RunSave()
{
    m_zeroFilled = 0;
    if (m_volume)
        m_volume->ResetOperationZeroFill();
    for (;;) {
        m_keep = 1;
        m_success = 1;
        m_lastError = 0;
        bool ok = CreateOutputFile() && SaveRanges();
        if (ok) {
            bool cancelled = m_cancel != 0;
            if (cancelled)
                m_success = 0;
            // A cancelled save keeps what it wrote.
            CloseOutputFile();
            if (cancelled)
                m_success = 0;
            m_zeroFilled += m_volume->GetOperationZeroFilled();
            if (m_zeroFilled) {
                CString count;
                count.Format("%llu", (unsigned long long)m_zeroFilled);
                PromptMessage(IDS_ZERO_FILLED_SECTORS, Replace(LoadStringText(IDS_ZERO_FILLED_SECTORS), "%s",
                                                               count.GetString()),
                              MB_ICONWARNING | MB_OK);
            }
            return cancelled ? 0 : (m_success ? 1 : 0);
        }
        DWORD error = m_lastError;
        if (m_refused)
            return 0;
        if (m_protected) {
            const char* path = m_outputPath.GetString();
            PromptMessage(IDS_DESTINATION_PROTECTED, Replace(LoadStringText(IDS_DESTINATION_PROTECTED), "%s", path),
                          MB_ICONEXCLAMATION | MB_OK);
            return 0;
        }
        if (error == ERROR_WRITE_PROTECTED || error == ERROR_DISK_FULL_CODE) {
            std::string drive(1, m_outputPath.IsEmpty() ? ' ' : m_outputPath.GetString()[0]);
            CString other;
            if (PromptMessage(IDS_DESTINATION_FULL, Replace(LoadStringText(IDS_DESTINATION_FULL), "%c", drive),
                              MB_YESNO | MB_ICONEXCLAMATION) == IDYES &&
                m_host && m_host->ChooseOtherFile(other)) {
                DeleteOutput();
                m_outputPath = other;
                m_volume->ResetOperationZeroFill();
                m_zeroFilled = 0;
                m_dumpOffset = 0;
                if (m_host) {
                    CString shown = m_outputPath;
                    ShortenPathForDisplay(shown, m_host->GetDisplayWidth(), true);
                    m_host->ShowFileText(shown);
                }
                continue;
            }
        } else if (!ReportFatDestinationFailure()) {
            PromptMessage(0, GetSystemErrorText(error) + "\n", MB_ICONERROR | MB_OK);
        }
        DeleteOutput();
        return 0;
    }
}
