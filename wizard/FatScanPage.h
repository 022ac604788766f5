// Page 238: the scan page for FAT volumes. It walks the folder tree from the
// root, shows the folder being walked, and collects deleted files and
// folders, or the mail stores of the chosen client.
#pragma once

#include "wizard/ScanPageBase.h"
#include "ui/ColorControls.h"

#include <string>

class CFatScanPage : public CScanPageBase {
public:
    explicit CFatScanPage(CWnd* parent = nullptr);

    BOOL OnInitDialog() override;

    LONGLONG m_lastTick = 0;
    std::string m_path;
    CColorStatic m_message;
    CColorStatic m_folder;
    // The skin button of the page that no control uses.
    CSkinButton m_spareButton;

protected:
    void RunScan() override;
    void FolderEntered(const std::string& path) override;
};
