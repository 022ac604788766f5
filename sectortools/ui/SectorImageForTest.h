// Test fixture of the sector editor over real images: a FAT image made by
// mkfs.fat and mtools (or a copied shared fixture) presented as drive S,
// opened in a document as a disk-image source, with its root folder listed.
#pragma once

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/TestDrives.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>
#include <memory>
#include <string>

class SectorImageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartWindowTests(); }
    void SetUp() override
    {
        RunTool("mkdir -p '" + dir.File("src") + "'");
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive S folder=" + dir.File("src") +
                                                                                  "\ndisk 1 image=" + dir.File("src/f.img"));
    }
    void TearDown() override
    {
        FinishWindowTest();
        doc.SetFileTypeRegistry(nullptr);
        if (doc.m_volume)
            doc.m_volume->Close();
        doc.m_volume = nullptr;
    }
    static bool HaveFatTools() { return RunTool("command -v mkfs.fat >/dev/null && command -v mcopy >/dev/null") == 0; }
    std::string Image() const { return dir.File("src/f.img"); }
    // Runs a shell command in the image's folder.
    int InImageFolder(const std::string& command) { return RunTool("cd '" + dir.File("src") + "' && " + command); }
    // Opens S:\f.img as the document's source and lists its root.
    bool Open(const char* path = "S:\\f.img", DWORD kind = SOURCE_DISK_IMAGE)
    {
        if (!doc.OnNewDocument())
            return false;
        doc.m_engine.SetSource((int)kind, kind == SOURCE_PHYSICAL ? 1 : -1, path);
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        v->m_firstFatOnly = 0;
        if (!v->OpenSource(path, kind))
            return false;
        v->LoadAllocationTables();
        doc.m_volume = v;
        records.RemoveAll();
        doc.FillFolderList(v->m_rootLocation, records);
        return true;
    }
    const CFileRecord* Record(const char* name)
    {
        for (int i = 0; i < records.GetCount(); ++i)
            if (strcasecmp(records.GetAt(i)->GetName(), name) == 0)
                return records.GetAt(i);
        return nullptr;
    }
    // Bytes of the image file at a byte offset.
    std::string ImageBytes(ULONGLONG offset, size_t count)
    {
        const std::string all = ReadHostFile(Image());
        return offset < all.size() ? all.substr((size_t)offset, count) : std::string();
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    CFileRecordList records;
};
