// What the Previewer's tests, probe and fuzz target share: an item as a
// found record at the start of a medium in memory, behind a document with a
// source set, and the Previewer opened over a parent window with every
// service it reaches registered.
#pragma once

#include "engine/FileRecord.h"
#include "filetypes/FileTypeTestSupport.h"
#include "preview/ui/PreviewerDlg.h"
#include "testsupport/TempDir.h"

#include <string>

namespace previewertest {

// The Previewer's fixture folder (preview/ui/test/make_previewer_fixtures.sh),
// written once per build tree; empty when it cannot be made.
inline std::string FixtureDir()
{
    static std::string dir;
    if (dir.empty()) {
        const std::string out = std::string(CORVESSA_BINARY_DIR) + "/test-fixtures/previewer";
        if (RunTool("sh '" + std::string(CORVESSA_SOURCE_DIR) + "/preview/ui/test/make_previewer_fixtures.sh' '" +
                    out + "' >/dev/null 2>&1") == 0)
            dir = out;
    }
    return dir;
}

// The Word documents of the text converter's tests, written by LibreOffice.
inline std::string WordDocumentsDir()
{
    static std::string dir;
    if (dir.empty()) {
        const std::string out = std::string(CORVESSA_BINARY_DIR) + "/word-fixtures";
        if (RunTool("/usr/bin/python3 '" + std::string(CORVESSA_SOURCE_DIR) + "/doctext/make-word-fixtures.py' '" +
                    out + "' >/dev/null 2>&1") == 0)
            dir = out;
    }
    return dir;
}

// The bytes as a found record at a sector of a medium in memory.
struct FoundItem {
    FoundItem(const std::string& bytes, const char* name, ULONGLONG recordSize, ULONGLONG firstSector = 0)
        : medium((bytes.size() + 511) / 512 + 2 + firstSector)
    {
        medium.Put(firstSector * 512, bytes);
        medium.doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "X:\\memory.img");
        record.m_status = RECORD_STATUS_FOUND;
        record.m_recordNumber = RECORD_NO_NUMBER;
        record.m_location = firstSector;
        record.m_size = recordSize;
        record.SetName(name);
    }
    FoundItem(const std::string& bytes, const char* name) : FoundItem(bytes, name, bytes.size()) {}

    // The Previewer's calling order: open flag, record, document, spare
    // slot, shown, then the dispatcher.
    void ShowIn(CPreviewerDlg& previewer)
    {
        previewer.m_open = 1;
        previewer.m_preview.m_record = &record;
        previewer.m_preview.m_document = &medium.doc;
        previewer.m_preview.m_spare = 0;
        previewer.m_preview.m_extentCount = 0;
        previewer.m_preview.m_extents = nullptr;
        previewer.ShowWindow(SW_SHOW);
        previewer.ShowItemPreview();
    }

    filetypetest::MemoryMedium medium;
    CFileRecord record;
};

} // namespace previewertest
