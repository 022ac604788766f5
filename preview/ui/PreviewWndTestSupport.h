// What the preview window tests share: the fixture folder written by the
// tools, the Office documents of LibreOffice, items in memory behind a
// preview window's document, and the services the window uses registered
// for a test's length.
#pragma once

#include "doctext/PreviewDocumentServices.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "filetypes/FileTypeTestSupport.h"
#include "office/Ole2DocumentChecks.h"
#include "office/ui/Ole2ThumbnailPainter.h"
#include "preview/ui/PreviewWnd.h"
#include "testsupport/TempDir.h"
#ifdef CORVESSA_MPEG
#include "preview/mpeg/MpegDecode.h"
#endif

#include <string>
#include <vector>

namespace previewtest {



inline bool HaveFixtureTools()
{
    return RunTool("command -v convert >/dev/null && command -v ppmtopcx >/dev/null && command -v tiffcp >/dev/null"
                   " && command -v exiftool >/dev/null && command -v ffmpeg >/dev/null"
                   " && command -v mpeg2enc >/dev/null && command -v zip >/dev/null") == 0;
}

// The fixture folder, written once per test binary; empty when it cannot be made.
inline std::string FixtureDir()
{
    static std::string dir;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string out = std::string(CORVESSA_BINARY_DIR) + "/test-fixtures/preview";
        if (HaveFixtureTools() && RunTool("sh '" + std::string(CORVESSA_SOURCE_DIR) +
                                          "/preview/ui/test/make_preview_fixtures.sh' '" + out + "'") == 0)
            dir = out;
    }
    return dir;
}

inline bool MpegModuleBuilt()
{
#ifdef CORVESSA_MPEG
    return true;
#else
    return false;
#endif
}

// The Office, text and MPEG services registered while it lives.
class ScopedPreviewServices {
public:
    explicit ScopedPreviewServices(bool mpeg = true)
    {
        RegisterPreviewServices();
        RegisterOle2DocumentChecks();
        RegisterOle2Thumbnails();
#ifdef CORVESSA_MPEG
        if (mpeg)
            RegisterMpegDecodeModule();
        else
            UnregisterMpegDecodeModule();
#else
        (void)mpeg;
#endif
        ResetMpegLibrary();
    }
    ~ScopedPreviewServices()
    {
        RegisterPreviewDocumentServices(nullptr);
#ifdef CORVESSA_MPEG
        UnregisterMpegDecodeModule();
#endif
        ResetMpegLibrary();
    }
};

// Bytes as a record read through an explicit cluster list on a medium in
// memory, behind a preview window's document with a source set.
struct MemoryItem {
    explicit MemoryItem(const std::string& bytes) : medium((bytes.size() + 511) / 512 + 2)
    {
        medium.Put(512, bytes);
        medium.doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\memory.img");
        record.m_status = RECORD_STATUS_NORMAL;
        record.m_size = bytes.size();
        for (ULONGLONG s = 1; s <= (bytes.size() + 511) / 512; ++s)
            clusters.push_back((DWORD)s);
        if (clusters.empty())
            clusters.push_back(1);
    }
    // The window shows this item.
    void Show(CPreviewWnd& wnd)
    {
        wnd.m_document = &medium.doc;
        wnd.m_record = &record;
        wnd.m_extentCount = (int)clusters.size();
        wnd.m_extents = clusters.data();
    }
    bool Open(CEntryReader& reader)
    {
        reader.SetVolume(&medium.volume);
        return reader.OpenClusterList(&record, (DWORD)clusters.size(), clusters.data(), TRUE) != FALSE;
    }

    filetypetest::MemoryMedium medium;
    CFileRecord record;
    std::vector<DWORD> clusters;
};

struct Sniffed {
    int kind = -1, width = 0, height = 0, officeKind = 0;
    std::string make, model;
};

inline Sniffed SniffBytes(const std::string& bytes, int mode = RENDER_PREVIEWER)
{
    MemoryItem item(bytes);
    CPreviewWnd wnd;
    item.Show(wnd);
    CEntryReader reader;
    Sniffed s;
    if (!item.Open(reader))
        return s;
    s.kind = wnd.SniffPreviewKind(&item.record, &reader, &s.width, &s.height, mode);
    s.officeKind = wnd.m_officeKind;
    s.make = wnd.m_make.GetString();
    s.model = wnd.m_model.GetString();
    return s;
}

} // namespace previewtest
