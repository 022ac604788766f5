// Page 249 of the e-mail task: reads the chosen mail store into the
// document's mail results under a moving animation, a status text and a
// bar, lets the user cancel, then asks the frame for the result page.
#pragma once

#include "mail/stores/MailRecoverBase.h"
#include "ui/BitmapStatic.h"
#include "ui/ColorControls.h"
#include "ui/SkinButton.h"
#include "ui/TextProgressCtrl.h"
#include "ui/WizardPage.h"


class CCancelPump;
class CCorvessaDoc;
class CDiskVolume;
class CMailResultModel;

class CMailScanPage : public CWizardPage, public CMailRecoverBase {
public:
    static constexpr UINT IDD = 249;
    static constexpr UINT_PTR kStartTimer = 8;
    static constexpr UINT IDC_SEARCH = 1028;
    static constexpr UINT IDC_CANCEL_SCAN = 1594;
    static constexpr UINT IDC_STATUS = 1031;
    static constexpr UINT IDC_BAR = 1032;
    static constexpr UINT IDC_ANIMATION = 2058;
    static constexpr UINT IDS_SEARCHING_MESSAGES = 51290;
    static constexpr UINT IDS_NO_MESSAGE_IN_STORE = 63653;
    static constexpr UINT IDS_STORE_NOT_READ = 63654;

    explicit CMailScanPage(CWnd* parent = nullptr);
    ~CMailScanPage() override;

    BOOL OnInitDialog() override;
    void OnCancel() override;

    // The reader's slots.
    CCorvessaDoc* GetDocument() override;
    void* GetMailFile() override { return nullptr; }
    void OnScanProgress(DWORD, ULONGLONG, ULONGLONG) override {}
    void OnMessageCounts(DWORD live, DWORD deleted) override;
    void OnScanPosition(ULONGLONG position) override;
    void OnProgress(ULONGLONG done, ULONGLONG total) override;
    void OnStatusText(UINT id, int zero) override;

    // The next frame, at most once per calendar second.
    void TickAnimation();

    CBitmapStatic m_animation;
    CTextProgressCtrl m_progress;
    CColorStatic m_status;
    CSkinButton m_cancelButton;
    CSkinButton m_logoButton;
    CSkinButton m_helpButton;
    // Calendar seconds of the last frame shown (the layer's clock).
    ULONGLONG m_animationClock = 0;
    double m_lastPosition = -1;
    int32_t m_cancelled = 0;
    CCorvessaDoc* m_document = nullptr;
    CMailResultModel* m_results = nullptr;
    CDiskVolume* m_volume = nullptr;
    CCancelPump* m_activePump = nullptr;
    // Frames shown and bar updates made, for the tests.
    int m_framesShown = 0;
    int m_barUpdates = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    afx_msg void OnSearch();
    DECLARE_MESSAGE_MAP()

private:
    // The status control as the readers' status line.
    class CStatusLine : public CProgressTarget {
    public:
        explicit CStatusLine(CStatic& text) : m_text(text) {}
        int SetRange(int, int upper) override { return m_text.m_hWnd ? upper : 0; }
        int SetPos(int) override { return -1; }
        void SetText(LPCSTR text, BOOL) override
        {
            if (m_text.m_hWnd)
                m_text.SetWindowText(text ? text : "");
        }
        void SetDisplayMode(int) override {}

    private:
        CStatic& m_text;
    };
    CStatusLine m_statusLine{m_status};
    bool m_started = false;
};
