// A disk pane offscreen over a flat file that a shell command makes in a
// temporary folder (drive S), for the sector editor's benchmarks. Drive N
// is /dev, so "N:\null" is a destination that costs nothing to write.
#pragma once

#include "sectortools/ui/DiskSectorEditWnd.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/UiLayer.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "sectortools/ui/SectorPaneForTest.h"
#include "testsupport/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

struct SectorPaneBenchSetup {
    TempDir dir;
    std::unique_ptr<ScopedDriveTable> table;
    CCorvessaDoc doc;
    CDiskSectorEditWnd pane;
    std::unique_ptr<CPaneFrame> frame;
    bool ok = false;

    SectorPaneBenchSetup(const std::string& command, int width, int height)
    {
        RegisterProgramResources();
        winui::test::EnsureApplication();
        AfxInstallWindowHooks();
        if (RunTool("cd '" + dir.Path() + "' && " + command) != 0)
            return;
        table = std::make_unique<ScopedDriveTable>(dir.File("drives.conf"),
                                                   "drive S folder=" + dir.Path() + "\ndrive N folder=/dev");
        if (!doc.OnNewDocument())
            return;
        doc.m_engine.SetSource(SOURCE_FLAT_FILE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_FLAT_FILE))
            return;
        doc.m_volume = v;
        pane.m_document = &doc;
        pane.AllocBuffer();
        frame = std::make_unique<CPaneFrame>();
        if (!frame->Create(pane, width, height))
            return;
        pane.ResetView();
        PaintLogged(pane);
        ok = pane.m_visibleLines > 0;
    }
    ~SectorPaneBenchSetup()
    {
        frame.reset();
        winui::test::PumpAll();
        if (doc.m_volume)
            doc.m_volume->Close();
        doc.m_volume = nullptr;
    }
    std::string File(const std::string& name) const { return dir.File(name); }
};

// The best of `runs` wall times of a shell command, in seconds; 0 when it fails.
inline double BestSeconds(const std::string& command, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return 0;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}
