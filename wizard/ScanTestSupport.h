// Test support of the scan pages: a page host that records the pages'
// commands, sources presented as drive E, and what The Sleuth Kit lists as
// deleted. Only the tests and the benchmark include it.
#pragma once

#include "core/DiskVolume.h"
#include "scans/core/ScanListingSupport.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/TestDrives.h"
#include "resources/resource.h"
#include "ui/WizardPageHost.h"
#include "wizard/FatScanPage.h"
#include "wizard/ScanProgressPage.h"

#include <cstdio>
#include <functional>
#include <iconv.h>
#include <map>
#include <memory>
#include <set>
#include <strings.h>
#include <sstream>
#include <string>
#include <vector>

namespace scantest {

// Hooks the tests put into the pages.
struct PageHooks {
    std::function<void(CWnd* page, int percent)> progress;
    std::function<void(CWnd* page, const std::string& path)> folder;
    std::vector<int> percents;
    std::vector<std::string> folders;
    // What the last NTFS scan of page 230 saw, kept when the page goes.
    NtfsScanResult ntfs;
};

class CHookedScanProgressPage : public CScanProgressPage {
public:
    explicit CHookedScanProgressPage(PageHooks& hooks) : m_hooks(hooks) {}
    ~CHookedScanProgressPage() override { m_hooks.ntfs = m_ntfsResult; }
    void Progress(int percent) override
    {
        CScanProgressPage::Progress(percent);
        m_hooks.percents.push_back(percent);
        if (m_hooks.progress)
            m_hooks.progress(this, percent);
    }
    void FolderEntered(const std::string& path) override
    {
        CScanProgressPage::FolderEntered(path);
        m_hooks.folders.push_back(path);
        if (m_hooks.folder)
            m_hooks.folder(this, path);
    }
    PageHooks& m_hooks;
};

class CHookedFatScanPage : public CFatScanPage {
public:
    explicit CHookedFatScanPage(PageHooks& hooks) : m_hooks(hooks) {}
    void FolderEntered(const std::string& path) override
    {
        CFatScanPage::FolderEntered(path);
        m_hooks.folders.push_back(path);
        if (m_hooks.folder)
            m_hooks.folder(this, path);
    }
    PageHooks& m_hooks;
};

// The frame's part of the page protocol: a page's command is recorded and
// 1028 removes the page inside the send.
class CScanTestHost : public CWizardPageHost {
public:
    CScanTestHost() : CWizardPageHost(1012, IDD_WIZARD_FRAME, nullptr) {}
    CWizardPage* CreatePage(UINT id) override
    {
        if (id == IDD_PAGE_SCAN_PROGRESS)
            return new CHookedScanProgressPage(m_hooks);
        if (id == IDD_PAGE_FAT_SCAN)
            return new CHookedFatScanPage(m_hooks);
        return nullptr;
    }
    void OnPageShown(UINT, BOOL) override {}
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam != 0)
            return CWizardPageHost::OnCommand(wParam, lParam);
        m_commands.push_back((int)lParam);
        if (lParam == IDC_SCAN_START)
            RemovePage(GetShownEntry());
        return TRUE;
    }
    std::vector<int> m_commands;
    PageHooks m_hooks;
};

} // namespace scantest
