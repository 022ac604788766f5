// The support page: the product picture, its version, and the maker's web
// pages as links.
#pragma once

#include "ui/ColorControls.h"
#include "ui/HyperLink.h"
#include "wizard/PageFurniture.h"

class CSupportPage : public CWizardPage {
public:
    explicit CSupportPage(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    static constexpr int kLinkCount = 4;
    static constexpr int kLinkX = 300;
    static constexpr int kLabelX = 90;
    static constexpr int kRowHeight = 18;
    // The longest target a link keeps.
    static constexpr int kMaxLinkText = 256;

    CSkinButton m_help;
    CSkinButton m_logo;
    CSkinButton m_back;
    CFont m_font;
    CColorStatic m_version;
    CColorStatic m_labels[kLinkCount];
    CHyperLink2 m_links[kLinkCount];
};
