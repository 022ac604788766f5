/*
 * Keeps one non-blocking datagram socket busy: a broadcast probe goes out when the socket opens
 * and again on each timer tick, and answers come back as window messages. An answer adds or
 * removes a fixed-size record in m_agents, and the list box is changed along with it, because a
 * picked row number is used directly as an index into the records. A tab change empties both and
 * reopens the socket. Notifications go to the dialog's window, so the socket is opened only once
 * that exists and is closed while it is being destroyed.
 */
#include "core/ui/RemoteAgentDlg.h"

#include "core/RemoteFrame.h"
#include "core/ui/WindowHelpers.h"
#include "platform/afx/ui/DataExchange.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>

namespace {
// The connection-failure text of the remote link (its own id, not 51229).
const UINT IDS_REMOTE_CONNECT_FAILED = 51920;
const UINT PROBE_INTERVAL_MS = 5000;
const WORD IPX_DISCOVERY_SOCKET = 2011;

// Copies up to width bytes and stops early at a zero, because a field filled to its full width has
// no terminator: 16 characters in a 16-byte field come back whole.
std::string RecordText(const BYTE* field, size_t width)
{
    size_t n = 0;
    while (n < width && field[n])
        ++n;
    return std::string((const char*)field, n);
}
}

BEGIN_MESSAGE_MAP(CRemoteAgentDlg, CDialog)
    ON_NOTIFY(TCN_SELCHANGE, IDC_AGENT_TAB, OnTabChange)
    ON_LBN_SELCHANGE(IDC_AGENT_LIST, OnAgentPicked)
    ON_MESSAGE(WM_AGENT_SOCKET, OnSocketMessage)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CRemoteAgentDlg::CRemoteAgentDlg(CWnd* parent) : CDialog(IDD_REMOTE_AGENT, parent)
{
    memset(m_agents, 0, sizeof m_agents);
}

void CRemoteAgentDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_AGENT_TAB, m_tab);
    DDX_Control(dx, IDC_AGENT_LIST, m_list);
    DDX_Text(dx, IDC_AGENT_ADDRESS, m_address);
    DDX_Text(dx, IDC_AGENT_SECOND, m_second);
    DDV_MaxChars(dx, m_second, 10);
}

BOOL CRemoteAgentDlg::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches m_tab and m_list; neither can be
    // used before it.
    CDialog::OnInitDialog();
    m_tab.InsertItem(0, "Quorvane");
    m_tab.SetCurSel(m_tabIndex);
    m_agentCount = 0;
    m_socket = INVALID_SOCKET;
    if (m_document) {
        m_address = m_document->m_address;
        m_second = m_document->m_second;
    }
    UpdateData(FALSE);
    OpenSocketAndProbe();
    SetTimer(AGENT_PROBE_TIMER, PROBE_INTERVAL_MS, nullptr);
    return TRUE;
}

void CRemoteAgentDlg::CloseSocket()
{
    if (m_socket != INVALID_SOCKET)
        winsock::closesocket(m_socket);
    m_socket = INVALID_SOCKET;
}

void CRemoteAgentDlg::OpenSocketAndProbe()
{
    CloseSocket();
    if (m_linkKind == 0 || m_linkKind == 1) {
        bool ok;
        BOOL broadcast = TRUE;
        if (m_linkKind == 0) {
            m_socket = winsock::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
            sockaddr_in any{};
            any.sin_family = AF_INET;
            any.sin_addr.s_addr = htonl(INADDR_ANY);
            // The chain stops at the first failure, so nothing is set or bound on an invalid
            // socket. Port 0 in the zeroed address lets the system choose a free port, and the
            // answers arrive on that one.
            ok = m_socket != INVALID_SOCKET &&
                 winsock::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, (const char*)&broadcast, sizeof broadcast) ==
                     0 &&
                 winsock::bind(m_socket, (const sockaddr*)&any, sizeof any) == 0;
        } else {
            m_socket = winsock::socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX);
            SOCKADDR_IPX any{};
            any.sa_family = AF_IPX;
            ok = m_socket != INVALID_SOCKET &&
                 winsock::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, (const char*)&broadcast, sizeof broadcast) ==
                     0 &&
                 winsock::bind(m_socket, (const sockaddr*)&any, sizeof any) == 0;
        }
        ok = ok && winsock::WSAAsyncSelect(m_socket, m_hWnd, WM_AGENT_SOCKET, FD_READ) == 0;
        if (!ok) {
            // Leaves m_socket invalid, so later timer ticks send nothing, while an address can
            // still be typed by hand.
            CloseSocket();
            char text[600];
            snprintf(text, sizeof text, LoadStringText(IDS_REMOTE_CONNECT_FAILED).c_str(),
                     m_linkKind == 0 ? "255.255.255.255" : "IPX");
            PromptMessage(IDS_REMOTE_CONNECT_FAILED, text, MB_OK | MB_ICONSTOP);
            return;
        }
    }
    SendProbe();
}

void CRemoteAgentDlg::SendProbe()
{
    if (m_socket == INVALID_SOCKET)
        return;
    if (m_linkKind == 0) {
        BYTE probe[REMOTE_HEADER_SIZE];
        SetRemoteHeader(probe, REMOTE_PROBE, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
        // Probes go one above the base port: 2011 for the base 2010, 121 for the base 120.
        to.sin_port = htons((uint16_t)(m_basePort + 1));
        winsock::sendto(m_socket, (const char*)probe, sizeof probe, 0, (const sockaddr*)&to, sizeof to);
    } else if (m_linkKind == 1) {
        BYTE probe[REMOTE_HEADER_SIZE + 12];
        SetRemoteHeader(probe, REMOTE_PROBE, 12);
        SOCKADDR_IPX own{};
        int size = sizeof own;
        winsock::getsockname(m_socket, (sockaddr*)&own, &size);
        // The 12 payload bytes hold this socket's own network (4), node (6) and socket number (2),
        // at offsets 8, 12 and 18 of the probe.
        memcpy(probe + 8, own.sa_netnum, 4);
        memcpy(probe + 12, own.sa_nodenum, 6);
        memcpy(probe + 18, &own.sa_socket, 2);
        SOCKADDR_IPX to{};
        to.sa_family = AF_IPX;
        memset(to.sa_nodenum, 0xFF, sizeof to.sa_nodenum);
        to.sa_socket = IPX_DISCOVERY_SOCKET;
        winsock::sendto(m_socket, (const char*)probe, sizeof probe, 0, (const sockaddr*)&to, sizeof to);
    }
}

void CRemoteAgentDlg::ReceiveAnswer()
{
    BYTE answer[REMOTE_ANSWER_SIZE];
    sockaddr_in from{};
    int fromSize = sizeof from;
    // A failed read gives -1, which ParseDiscoveryAnswer has to turn down before record is used.
    // One read for each message is enough: while more data waits, the read makes Winsock post the
    // next notification.
    int n = winsock::recvfrom(m_socket, (char*)answer, sizeof answer, 0, (sockaddr*)&from, &fromSize);
    BYTE type = 0;
    BYTE record[AGENT_RECORD];
    if (!ParseDiscoveryAnswer(answer, n, m_linkKind == 0 ? &from : nullptr, type, record))
        return;
    if (type == REMOTE_CLOSED)
        AddAgent(record);
    else
        RemoveAgent(record);
}

// Tells agents apart by address alone, so a repeated answer with a new name keeps the old line.
// With 255 records held, a further agent is dropped.
void CRemoteAgentDlg::AddAgent(const BYTE* record)
{
    if (m_agentCount >= MAX_AGENTS)
        return;
    std::string address = RecordText(record, 40);
    for (int i = 0; i < m_agentCount; ++i)
        if (RecordText(m_agents[i], 40) == address)
            return;
    memcpy(m_agents[m_agentCount++], record, AGENT_RECORD);
    std::string line = "[" + address + "-" + RecordText(record + 40, 16) + "]";
    m_list.AddString(line.c_str());
}

void CRemoteAgentDlg::RemoveAgent(const BYTE* record)
{
    std::string address = RecordText(record, 40);
    for (int i = 0; i < m_agentCount; ++i) {
        if (RecordText(m_agents[i], 40) != address)
            continue;
        // Closes the gap: removing index 1 of 4 records moves 2 records, 112 bytes, down by one
        // place; removing the last one moves nothing.
        memmove(m_agents[i], m_agents[i + 1], (size_t)(m_agentCount - i - 1) * AGENT_RECORD);
        --m_agentCount;
        // The rows are rebuilt from the records, with a tab where AddAgent writes a hyphen.
        m_list.ResetContent();
        for (int k = 0; k < m_agentCount; ++k) {
            std::string line = "[" + RecordText(m_agents[k], 40) + "\t" + RecordText(m_agents[k] + 40, 16) + "]";
            m_list.AddString(line.c_str());
        }
        return;
    }
}

void CRemoteAgentDlg::OnTabChange(NMHDR*, LRESULT* result)
{
    m_agentCount = 0;
    m_list.ResetContent();
    // Fetches what is typed in the two text fields, so that the UpdateData(FALSE) below writes it
    // back unchanged.
    UpdateData(TRUE);
    m_linkKind = 0;
    m_tabIndex = m_tab.GetCurSel();
    m_basePort = m_tabIndex == 2 ? 120 : 2010;
    OpenSocketAndProbe();
    UpdateData(FALSE);
    if (result)
        *result = 0;
}

void CRemoteAgentDlg::OnAgentPicked()
{
    int selected = m_list.GetCurSel();
    if (selected < 0 || selected >= m_agentCount)
        return;
    UpdateData(TRUE);
    m_address = RecordText(m_agents[selected], 40).c_str();
    m_second.Empty();
    UpdateData(FALSE);
}

LRESULT CRemoteAgentDlg::OnSocketMessage(WPARAM, LPARAM lParam)
{
    if (m_socket != INVALID_SOCKET && WSAGETSELECTERROR(lParam) == 0 && (WSAGETSELECTEVENT(lParam) & FD_READ))
        ReceiveAnswer();
    return 0;
}

void CRemoteAgentDlg::OnTimer(UINT_PTR id)
{
    if (id == AGENT_PROBE_TIMER)
        SendProbe();
    else
        CDialog::OnTimer(id);
}

void CRemoteAgentDlg::OnDestroy()
{
    KillTimer(AGENT_PROBE_TIMER);
    CloseSocket();
    CDialog::OnDestroy();
}

BOOL CRemoteAgentDlg::PreTranslateMessage(MSG* msg)
{
    if (CycleTabsOnCtrlTab(msg, m_tab))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}
