// The recovered-file list view in a frame over an image of drive S (the
// source) with drive T as a destination, and what its tests share.
#pragma once

#include "archives/ui/PreviewArchiveServices.h"
#include "preview/ui/views/PreviewerViewClasses.h"
#include "wizard/CorvessaView.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/FrameWnd.h"
#include "platform/win32/TestDrives.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"
#include "ui/ResultFolderTree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace viewtest {

// Stands in for the folder tree: records what it is sent.
class CTreeRecorder : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_RESULT_TREE_OPEN_FOLDER) {
            opened.push_back((const CFileRecord*)lParam);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    std::vector<const CFileRecord*> opened;
};

// Little-endian FAT16 entry of a cluster in FAT copy `copy` of the image.
inline void PatchFat16(const std::string& image, int copy, DWORD cluster, WORD value)
{
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char boot[512];
    f.read((char*)boot, sizeof boot);
    const unsigned sector = boot[11] | boot[12] << 8;
    const unsigned reserved = boot[14] | boot[15] << 8;
    const unsigned fatSectors = boot[22] | boot[23] << 8;
    f.seekp((std::streamoff)(reserved + copy * fatSectors) * sector + cluster * 2);
    const char bytes[2] = {(char)(value & 0xFF), (char)(value >> 8)};
    f.write(bytes, 2);
}

class CorvessaViewFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        StartWindowTests();
        RegisterPreviewerViews();
        RegisterArchiveTreeServices();
    }
    void SetUp() override
    {
        CCorvessaView::SortColumn() = RECORD_COLUMN_NAME;
        CCorvessaView::SortDirection() = 1;
        RunTool("mkdir -p '" + dir.File("src") + "'");
        RunTool("mkdir -p '" + dir.File("dest") + "'");
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"), "drive S folder=" + dir.File("src") +
                                                                                "\ndrive T folder=" + dir.File("dest"));
    }
    void TearDown() override
    {
        CloseFrame();
        FinishWindowTest();
        doc.SetCurrentList(nullptr, 0);
    }
    bool Open()
    {
        if (!doc.OnNewDocument())
            return false;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        v->m_firstFatOnly = 0;
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE) || !v->LoadAllocationTables())
            return false;
        doc.m_volume = v;
        records.RemoveAll();
        doc.FillFolderList(doc.m_volume->m_rootLocation, records);
        doc.SetCurrentList(&records, 0);
        return true;
    }
    void CloseFrame()
    {
        if (tree && tree->GetSafeHwnd())
            tree->DestroyWindow();
        if (frame && frame->GetSafeHwnd())
            frame->DestroyWindow();
        winui::test::PumpAll();
        tree.reset();
        frame.reset();
        view = nullptr;
    }
    bool MakeFrame()
    {
        CloseFrame();
        frame = std::make_unique<CFrameWnd>();
        tree = std::make_unique<CTreeRecorder>();
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CCorvessaView);
        context.m_pCurrentDoc = &document;
        if (!frame->Create(nullptr, "Velmorant", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 400), nullptr, 0, 0, &context))
            return false;
        view = dynamic_cast<CCorvessaView*>(frame->GetActiveView());
        if (!view || !tree->Create("STATIC", "tree", WS_CHILD, CRect(0, 0, 10, 10), frame.get(), 77))
            return false;
        view->SetFolderTree(tree.get());
        frame->InitialUpdateFrame(&document, TRUE);
        winui::test::PumpAll();
        return true;
    }
    // The display names in row order.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < view->GetListCtrl().GetItemCount(); ++i)
            names.push_back((const char*)view->GetListCtrl().GetItemText(i, 0));
        return names;
    }
    int RowOf(const std::string& name)
    {
        std::vector<std::string> names = Names();
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return (int)i;
        return -1;
    }
    LRESULT Notify(UINT code, NMHDR& header)
    {
        header.hwndFrom = view->m_hWnd;
        header.idFrom = AFX_IDW_PANE_FIRST;
        header.code = code;
        return frame->SendMessage(WM_NOTIFY, AFX_IDW_PANE_FIRST, (LPARAM)&header);
    }
    void ClickHeader(int column)
    {
        for (int position = 0; position < view->GetShownColumnCount(); ++position)
            if (view->GetShownColumn(position) == column) {
                NMLISTVIEW click{};
                click.iItem = -1;
                click.iSubItem = position;
                Notify(LVN_COLUMNCLICK, click.hdr);
                return;
            }
        FAIL() << "column " << column << " not shown";
    }
    void Select(std::initializer_list<int> rows)
    {
        CListCtrl& list = view->GetListCtrl();
        list.SetItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
        for (int row : rows)
            list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }

    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    CResultDocument document{&doc};
    CFileRecordList records;
    std::unique_ptr<CFrameWnd> frame;
    std::unique_ptr<CTreeRecorder> tree;
    CCorvessaView* view = nullptr;
};

} // namespace viewtest
