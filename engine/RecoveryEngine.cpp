/*
 * Sets up and tears down the engine, keeps the description of the chosen source and starts the
 * lost-folder search. The constructor leaves the engine without a volume; Initialize picks the
 * platform, creates the volume once and binds the FAT reader and the entry reader to it. SetSource
 * only stores the choice, and the name and path queries work from that stored text. The computer
 * name and host address are looked up only while the process-wide networking switch is on.
 */
#include "engine/RecoveryEngine.h"

#include "core/DiskVolume9x.h"
#include "core/DiskVolumeNT.h"
#include "core/FileNames.h"
#include "core/MemberDisk.h"
#include "engine/EntryReader.h"
#include "engine/FolderSource.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/SystemInfo.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {
std::atomic<bool> g_networking{false};
// Length of the device prefix up to the drive number: 4 characters of slashes and dot plus 13
// letters. The number itself is not compared.
const size_t PHYSICAL_PREFIX_LENGTH = 17;
}

void SetNetworkingEnabled(bool on)
{
    g_networking = on;
}

bool IsNetworkingEnabled()
{
    return g_networking;
}

CRecoveryEngine::CRecoveryEngine()
    : m_receiveBuffer(10240), m_sources(std::make_unique<CFolderSourceTable>(*this)),
      m_reader(std::make_unique<CEntryReader>())
{
    // These arrays have no initializers in the class, so each needs its end mark before anything
    // reads it as text.
    m_sourcePath[0] = 0;
    m_computerName[0] = 0;
    m_ownAddress[0] = 0;
    m_hostNetwork[0] = 0;
    ResetSource();
}

CRecoveryEngine::~CRecoveryEngine()
{
    // A remote source still open is closed with the agent before the link ends.
    if (m_volume && m_volume->m_sourceKind == SOURCE_REMOTE && m_linkSocket != INVALID_SOCKET)
        m_volume->CloseRemoteSource();
    DisconnectRemote();
    // The reader was given the volume's pointer in Initialize, so it goes before the volume is
    // deleted.
    m_reader.reset();
    DeleteDiskVolume(m_volume);
    m_volume = nullptr;
}

BOOL CRecoveryEngine::Initialize()
{
    OSVERSIONINFO info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionEx(&info))
        return FALSE;
    m_platform = info.dwPlatformId;
    // A repeated call keeps the existing volume and skips the platform checks, then binds the
    // readers again and restores the defaults.
    if (!m_volume) {
        if (m_platform != PLATFORM_NT && m_platform != PLATFORM_WIN9X) {
            PromptMessageId(IDS_UNSUPPORTED_OS, MB_OK);
            return FALSE;
        }
        if (m_platform == PLATFORM_NT && info.dwMajorVersion < 4) {
            PromptMessageId(IDS_UNSUPPORTED_NT351, MB_OK);
            return FALSE;
        }
        m_volume = CreateDiskVolume();
        if (!m_volume) {
            PromptMessageId(IDS_UNSUPPORTED_OS, MB_OK);
            return FALSE;
        }
    }
    m_fat.Bind(m_volume);
    m_reader->SetVolume(m_volume);
    m_physicalDriveCount = m_volume->CountPhysicalDrives();
    m_sourceKind = 0;
    m_driveNumber = -1;
    m_listDeleted = m_listDeletedSaved = 1;
    m_chainCheckSkip = m_chainCheckSkipSaved = 1;
    m_listIconStyle = 0x8004;
    // The result is ignored: with networking off the name just stays empty and start-up goes on.
    GetComputerName();
    m_linkKind = 0;
    m_agentPort = 2010;
    return TRUE;
}

CDiskVolume* CRecoveryEngine::CreateDiskVolume()
{
    if (m_platform == PLATFORM_WIN9X)
        return new CDiskVolume9x(this);
    if (m_platform == PLATFORM_NT)
        return new CDiskVolumeNT(this);
    return nullptr;
}

void CRecoveryEngine::DeleteDiskVolume(CDiskVolume* volume)
{
    delete volume;
}

// The open folder source and the cached paths belong to the former source, so they are dropped
// with it. The volume stays.
void CRecoveryEngine::ResetSource()
{
    m_sourceKind = 0;
    m_driveNumber = -1;
    m_sourcePath[0] = 0;
    m_open = nullptr;
    m_pathCache.Clear();
}

// A null path is stored as empty text, after which IsSourceSet is false. Paths over 1023
// characters are cut. The path cache and the open folder are left alone; ResetSource clears those.
void CRecoveryEngine::SetSource(int kind, int driveNumber, const char* path)
{
    m_sourceKind = kind;
    m_driveNumber = driveNumber;
    snprintf(m_sourcePath, sizeof m_sourcePath, "%s", path ? path : "");
}

BOOL CRecoveryEngine::IsSourceSet() const
{
    return m_sourcePath[0] != 0;
}

BOOL CRecoveryEngine::IsPhysicalDriveSource() const
{
    return strncmp(m_sourcePath, "\\\\.\\PHYSICALDRIVE", PHYSICAL_PREFIX_LENGTH) == 0 ||
           strncmp(m_sourcePath, "$P", 2) == 0;
}

BOOL CRecoveryEngine::GetSourceDisplayName(CString& out) const
{
    out = "";
    // A text of two characters or fewer gives an empty name, still with TRUE.
    if (strlen(m_sourcePath) <= 2)
        return TRUE;
    if (IsPhysicalDriveSource()) {
        std::string format = LoadStringText(IDS_PHYSICAL_DRIVE_NAME);
        if (format.empty())
            format = "\xCA\xB0\xC4\xDE\xC3\xDE\xA8\xBD\xB8 %d"; // ﾊｰﾄﾞﾃﾞｨｽｸ %d
        char text[128];
        // Drive numbers count from 0 but are shown from 1, so drive 0 appears as 1. The loaded
        // text serves as the format and must hold exactly one integer placeholder.
        snprintf(text, sizeof text, format.c_str(), m_driveNumber + 1);
        out = text;
        return TRUE;
    }
    const char* stripped = StripSourcePrefix(m_sourcePath);
    out = stripped ? stripped : "";
    return TRUE;
}

BOOL CRecoveryEngine::GetSourcePath(CString& out) const
{
    const char* stripped = strlen(m_sourcePath) <= 2 ? nullptr : StripSourcePrefix(m_sourcePath);
    out = stripped ? stripped : "";
    return TRUE;
}

CString CRecoveryEngine::GetSourcePath() const
{
    return CString(m_sourcePath);
}

bool CRecoveryEngine::IsUserAdmin() const
{
    // Administrators on this host: the superuser.
    return geteuid() == 0;
}

BOOL CRecoveryEngine::GetComputerName()
{
    m_computerName[0] = 0;
    if (!IsNetworkingEnabled())
        return FALSE;
    // size goes in as the buffer's 16 bytes, end mark included. The leading colons pick the system
    // function; without them the method's own name would hide it.
    DWORD size = sizeof m_computerName;
    return ::GetComputerName(m_computerName, &size);
}

int CRecoveryEngine::GetEntrySourceMode() const
{
    return m_volume ? (int)m_volume->m_entrySource : ENTRY_SOURCE_FILE_SYSTEM;
}

BOOL CRecoveryEngine::GetHostAddress()
{
    if (!IsNetworkingEnabled())
        return FALSE;
    m_ownAddress[0] = 0;
    m_hostNetwork[0] = 0;
    if (m_linkKind == LINK_TCP) {
        char host[100];
        if (winsock::gethostname(host, sizeof host) != 0)
            return FALSE;
        ::hostent* entry = winsock::gethostbyname(host);
        if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list[0])
            return FALSE;
        in_addr address;
        memcpy(&address, entry->h_addr_list[0], sizeof address);
        if (!inet_ntop(AF_INET, &address, m_ownAddress, sizeof m_ownAddress))
            return FALSE;
        const char* dot = strrchr(m_ownAddress, '.');
        if (!dot)
            return FALSE;
        // The length includes the dot: with the last dot at index 7, 8 bytes are copied and the
        // end mark goes to index 8.
        size_t n = (size_t)(dot - m_ownAddress) + 1;
        memcpy(m_hostNetwork, m_ownAddress, n);
        m_hostNetwork[n] = 0;
        return TRUE;
    }
    if (m_linkKind == LINK_SPX && m_linkSocket != INVALID_SOCKET) {
        SOCKADDR_IPX local{};
        int size = sizeof local;
        if (winsock::getsockname(m_linkSocket, (sockaddr*)&local, &size) == 0 && local.sa_family == AF_IPX) {
            const BYTE* net = (const BYTE*)local.sa_netnum;
            const BYTE* node = (const BYTE*)local.sa_nodenum;
            // 8 network digits, a colon and 12 node digits make 21 characters, which fit the
            // 30-byte buffer. Only the own address is filled on this transport, so the result
            // stays FALSE.
            snprintf(m_ownAddress, sizeof m_ownAddress, "%02X%02X%02X%02X:%02X%02X%02X%02X%02X%02X", net[0], net[1],
                     net[2], net[3], node[0], node[1], node[2], node[3], node[4], node[5]);
        }
    }
    return FALSE;
}

CMemberDisk* CRecoveryEngine::CreateMemberDisk(int type)
{
    return CreateMemberDiskFor(this, m_platform, type);
}

BOOL CRecoveryEngine::RunLostFolderSearch()
{
    // The range dialog (151) starts from the whole volume and hands back the
    // first and last sector; the search (218) runs over them.
    DialogRequest range;
    range.engine = this;
    range.volume = m_volume;
    ULONGLONG total = m_volume ? m_volume->GetTotalSectors() : 0;
    range.first = 0;
    // The last sector is inclusive: 1000 sectors give 999. The test for 0 keeps the unsigned
    // subtraction from wrapping to a huge number.
    range.last = total ? total - 1 : 0;
    if (RunModalDialog(LOST_FOLDER_RANGE_DIALOG, range) != IDOK)
        return FALSE;
    // A fresh request takes over just the engine, the volume and the chosen range from the first
    // dialog.
    DialogRequest search;
    search.engine = this;
    search.volume = m_volume;
    search.first = range.first;
    search.last = range.last;
    return RunModalDialog(LOST_FOLDER_SEARCH_DIALOG, search) == IDOK ? TRUE : FALSE;
}
