// CRemoteAgentDlg (template 217): finds remote disk agents on the local
// network by the discovery broadcast, lists every agent that answers and puts
// the picked one's address into the address field, which the creator reads
// after OK. It keeps a datagram socket of its own, apart from the engine's
// link. The creator sets the link kind, tab index and base port first.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/win32/Sockets.h"

#ifndef IDD_REMOTE_AGENT
#define IDD_REMOTE_AGENT 217
#endif
#define IDC_AGENT_TAB 1085
#define IDC_AGENT_LIST 1109
#define IDC_AGENT_ADDRESS 1003
#define IDC_AGENT_SECOND 1104
// Posted by the asynchronous selection of the discovery socket.
#define WM_AGENT_SOCKET 0x8065
#define AGENT_PROBE_TIMER 5

// The two texts the document remembers between runs of the dialog.
struct CRemoteAgentTexts {
    CString m_address;
    CString m_second;
};

class CRemoteAgentDlg : public CDialog {
public:
    static const int MAX_AGENTS = 255;
    static const int AGENT_RECORD = 56;

    explicit CRemoteAgentDlg(CWnd* parent = nullptr);

    CTabCtrl m_tab;
    CListBox m_list;
    CString m_address;
    CString m_second;
    DWORD m_linkKind = 0;
    int m_tabIndex = 0;
    DWORD m_basePort = 2010;
    CRemoteAgentTexts* m_document = nullptr;
    SOCKET m_socket = INVALID_SOCKET;
    int m_agentCount = 0;
    BYTE m_agents[MAX_AGENTS][AGENT_RECORD];

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    // Closes the socket, makes a new one for the link kind and probes.
    void OpenSocketAndProbe();
    void SendProbe();
    // One datagram: a 64-byte answer adds (type 3) or removes (type 9) an agent.
    void ReceiveAnswer();
    void AddAgent(const BYTE* record);
    void RemoveAgent(const BYTE* record);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnTabChange(NMHDR* header, LRESULT* result);
    afx_msg void OnAgentPicked();
    afx_msg LRESULT OnSocketMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void CloseSocket();
};
