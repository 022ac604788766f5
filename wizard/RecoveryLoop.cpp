#include "wizard/RecoveryLoop.h"

#include "core/DiskVolume.h"
#include "core/FileNames.h"
#include "core/NumberedFileName.h"
#include "core/SafeName.h"
#include "core/UniqueFileName.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "engine/RecoveryEngine.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/DriveTable.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"
#include "platform/win32/MbcsLead.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/win32/Threads.h"
#include "platform/win32/Time.h"
#include "wizard/RecordDisplay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

// String ids of the loop.
enum : UINT {
    IDS_CANNOT_CREATE = 51221,
    IDS_CANNOT_MAKE = 51224,
    IDS_CHOOSE_DESTINATION = 51237,
    IDS_WRITE_PROTECTED = 51238,
    IDS_DISK_FULL = 51244,
    IDS_CANNOT_OPEN = 51245,
    IDS_CANNOT_ACCESS = 51246,
    IDS_UNREADABLE_SECTOR = 51248,
    IDS_FOLDER_NAME_TOO_LONG = 51249,
    IDS_OUT_OF_MEMORY = 51303,
    IDS_PROTECTED_FOLDER = 51830,
    IDS_INVALID_NAME = 51838,
    IDS_READ_ONLY_MEDIUM = 51839,
    IDS_FAT32_LIMIT = 37332,
    IDS_FAT16_LIMIT = 37333,
    IDS_NAME_TOO_LONG = 37334,
    IDS_CANNOT_CONTINUE = 37335,
    IDS_ENCRYPTED_NOT_RESTORABLE = 51846,
    IDS_NAME_OVER_HOST_LIMIT = 63658,
};

namespace {

int g_saveErrorMessageId = IDS_CANNOT_CREATE;

// Tries of every numbered-name search, of the destination choice for one
// file and of the FAT copy choice for one file.
const int MAX_NAME_TRIES = 10000;
const int MAX_DESTINATION_TRIES = 64;
const int MAX_FAT_COPY_TRIES = 8;
const int MAX_READ_RETRIES = 3;
// Folder levels below the start (paths of 1,024 characters end far sooner).
const int MAX_DEPTH = 512;
const int MAX_FOLDER_PATH = 1024;
const int MAX_NAME = 255;
const size_t VISITED_STEP = 5000;

bool Exists(const char* path)
{
    return _access(path, 0) == 0;
}

bool IsFolderOnHost(const char* path)
{
    DWORD attributes = GetFileAttributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Index of the last '\\' that separates (a trail byte 0x5C of a double-byte
// character does not), or -1.
int LastSeparator(const char* path)
{
    int last = -1;
    for (int i = 0; path && path[i]; ++i) {
        if (IsDBCSLeadByte((BYTE)path[i]) && path[i + 1]) {
            ++i;
            continue;
        }
        if (path[i] == '\\')
            last = i;
    }
    return last;
}

CString FormatId(UINT id, const char* arg)
{
    std::string format = LoadStringText(id);
    CString text;
    if (format.find("%s") != std::string::npos)
        text.Format(format.c_str(), arg ? arg : "");
    else
        text = format.c_str();
    return text;
}

} // namespace

void SetSaveErrorMessageId(int id)
{
    g_saveErrorMessageId = id;
}

int GetSaveErrorMessageId()
{
    return g_saveErrorMessageId;
}

int CScriptedRecoveryHost::ChooseFatCopy(CRecoveryEngine& engine, const CFileRecord&)
{
    ++m_fatCopyQuestions;
    if (m_fatCopyChoice < -1) {
        engine.m_freeTestFatCopy = -1;
        return IDCANCEL;
    }
    engine.m_freeTestFatCopy = m_fatCopyChoice;
    return IDOK;
}

// ---- names and paths ----

void FixReservedDeviceName(CString& name)
{
    char head[6] = {};
    for (int i = 0; i < 5 && i < name.GetLength(); ++i)
        head[i] = (char)tolower((BYTE)name[i]);
    int length = name.GetLength();
    auto device3 = [&](const char* device) {
        return strncmp(head, device, 3) == 0 && (length == 3 || head[3] == '.');
    };
    if (device3("aux") || device3("con")) {
        name.Insert(3, "~2");
        return;
    }
    if ((strncmp(head, "com", 3) == 0 || strncmp(head, "lpt", 3) == 0) && head[3] >= '1' && head[3] <= '9' &&
        (length == 4 || head[4] == '.'))
        name.Insert(4, "~2");
}

bool MakeUniqueDestinationPath(CString& path)
{
    CString unique = MakeUniqueFileName(path);
    if (unique.IsEmpty())
        return false;
    path = unique;
    return true;
}

bool MakeUniqueFolderName(CString& path)
{
    for (int n = 1; n <= MAX_NAME_TRIES; ++n) {
        CString candidate;
        candidate.Format("%s~%d", path.GetString(), n);
        if (!Exists(candidate)) {
            path = candidate;
            return true;
        }
    }
    return false;
}

int GetVolumeFsName(const char* path, char* name, size_t nameSize)
{
    if (!name || nameSize == 0)
        return 0;
    name[0] = 0;
    if (!path || !isalpha((BYTE)path[0]) || path[1] != ':')
        return 0;
    char root[4] = {path[0], ':', '\\', 0};
    char fs[16] = {};
    if (!GetVolumeInformation(root, nullptr, 0, nullptr, nullptr, nullptr, fs, sizeof fs))
        return 0;
    snprintf(name, nameSize, "%s", fs);
    return 1;
}

int CreateFolderPath(const char* path)
{
    if (!path)
        return 1;
    size_t length = strnlen(path, MAX_FOLDER_PATH + 1);
    if (length > (size_t)MAX_FOLDER_PATH)
        return 1;
    std::string text(path, length);
    for (size_t i = 3; i < text.size(); ++i)
        if (text[i] == '\\')
            CreateDirectory(text.substr(0, i + 1).c_str(), nullptr);
    CreateDirectory(text.c_str(), nullptr);
    return 1;
}

int IsCdromDrive(char letter)
{
    char root[4] = {letter, ':', '\\', 0};
    return GetDriveType(root) == DRIVE_CDROM ? 1 : 0;
}

bool IsAcceptableMediumName(const char* name)
{
    if (!name || !name[0])
        return false;
    size_t length = strnlen(name, MAX_NAME + 1);
    if (length > (size_t)MAX_NAME)
        return false;
    bool onlyDots = true;
    for (size_t i = 0; i < length; ++i) {
        BYTE c = (BYTE)name[i];
        if (IsDBCSLeadByte(c) && i + 1 < length) {
            onlyDots = false;
            ++i; // a trail byte may be '\\' and is part of the character
            continue;
        }
        if (c < 32 || c == 0x7F || !IsValidFileNameChar(c))
            return false;
        if (c != '.' && c != ' ')
            onlyDots = false;
    }
    // A trailing dot or space would be dropped by a Windows destination.
    if (onlyDots || name[length - 1] == '.' || name[length - 1] == ' ')
        return false;
    // Expressible on the host: the code page 932 text survives the trip.
    std::string utf8 = AnsiToUtf8(std::string_view(name, length));
    return Utf8ToAnsi(utf8) == std::string(name, length) && utf8.size() <= (size_t)MAX_NAME &&
           utf8.find('/') == std::string::npos;
}

int AskBadSectorWithText(const char* text)
{
    int answer = PromptBadSector(0, text ? text : "");
    switch (answer) {
    case BADSECTOR_RETRY:
    case BADSECTOR_SKIP:
    case BADSECTOR_SKIP_ALL:
        return answer;
    default:
        return BADSECTOR_STOP;
    }
}

CString JoinDestination(const char* folder, const char* name)
{
    CString path;
    path.Format(EndsWithBackslash(folder) ? "%s%s" : "%s\\%s", folder, name);
    return path;
}

bool HasSymlinkBelow(const char* folder, const char* path)
{
    MappedPath base, full;
    if (!MapWindowsPath(folder, base) || !MapWindowsPath(path, full))
        return true;
    std::string root = base.hostPath;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    if (full.hostPath.compare(0, root.size(), root) != 0)
        return true;
    // Every component from the base folder on.
    std::string walk = root;
    std::string rest = full.hostPath.substr(root.size());
    size_t at = 0;
    while (at < rest.size()) {
        while (at < rest.size() && rest[at] == '/')
            ++at;
        size_t end = rest.find('/', at);
        if (end == std::string::npos)
            end = rest.size();
        if (end > at) {
            walk += "/" + rest.substr(at, end - at);
            struct stat st;
            if (lstat(walk.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
                return true;
        }
        at = end;
    }
    return false;
}

// ---- the loop ----

CRecoveryLoop::CRecoveryLoop(CCorvessaDoc& document, IRecoveryHost& host)
    : m_document(document), m_host(host)
{
}

CRecoveryLoop::~CRecoveryLoop()
{
    CloseDestination();
}

bool CRecoveryLoop::Begin()
{
    m_engine = &m_document.m_engine;
    m_volume = m_engine->GetVolume();
    m_depth = 0;
    if (!m_volume || !m_document.IsSourceSet())
        return false;
    m_reader.SetVolume(m_volume);
    // Whole clusters, at least 32,768 bytes; as many clusters as fill 1 MiB,
    // so that a large file goes in few reads and writes (Cancel is still
    // served every chunk). Clusters above 4 MiB are read in parts.
    DWORD sector = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    DWORD cluster = sector * std::max<DWORD>(m_volume->m_sectorsPerCluster, 1);
    if (cluster > (4u << 20))
        cluster = 4u << 20;
    m_bufferSize = std::max<DWORD>(cluster, 32768);
    if (m_bufferSize < (1u << 20))
        m_bufferSize = ((1u << 20) / m_bufferSize) * m_bufferSize;
    m_bufferSize = std::max<DWORD>(m_bufferSize - m_bufferSize % sector, sector);
    try {
        m_buffer.assign(m_bufferSize + 16, 0);
        m_visitedKeys.clear();
        m_visitedKeys.reserve(VISITED_STEP);
        m_visitedCapacity = VISITED_STEP;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int CRecoveryLoop::Run(CFileRecordList& list, const char* destinationFolder)
{
    if (!m_volume && !Begin())
        return 1;
    m_destBase = destinationFolder ? destinationFolder : "";
    m_currentDest = m_destBase;
    m_relativePath = ".\\";
    m_madePaths.clear();
    // The destination must not lie on the scanned source.
    if (m_document.IsOnScannedDrive(m_destBase)) {
        m_document.RefuseSameDriveDestination(m_destBase);
        if (!ChooseOtherDestination())
            return 0;
    }
    return RecoverItems(list);
}

int CRecoveryLoop::Message(UINT id, const char* arg, UINT style)
{
    CString text = FormatId(id, arg);
    m_lastMessage = text;
    return PromptMessage(id, text.Str(), style);
}

int CRecoveryLoop::MessageChar(UINT id, char letter, UINT style)
{
    std::string format = LoadStringText(id);
    CString text;
    if (format.find("%c") != std::string::npos)
        text.Format(format.c_str(), letter);
    else
        text = format.c_str();
    m_lastMessage = text;
    return PromptMessage(id, text.Str(), style);
}

void CRecoveryLoop::Report(RecoveryOutcome outcome, const char* text)
{
    if (m_record)
        m_host.OnRecordDone(*m_record, m_depth, m_index, outcome, text ? text : "");
}

bool CRecoveryLoop::IsPathAllowed(const char* path)
{
    if (!IsPathInsideFolder(m_destBase, path))
        return false;
    // The folders on the way are checked once per folder; the file itself
    // is created without following a link (create-new).
    CString folder = path;
    int slash = LastSeparator(folder);
    folder = slash >= 0 ? folder.Left(slash) : CString();
    if (folder.IsEmpty() || folder != m_checkedFolder || m_destBase != m_checkedBase) {
        if (HasSymlinkBelow(m_destBase, folder.IsEmpty() ? path : folder.GetString()))
            return false;
        m_checkedFolder = folder;
        m_checkedBase = m_destBase;
    }
    return true;
}

bool CRecoveryLoop::CreateOutput()
{
    m_output = CreateFile(m_destPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_output == INVALID_HANDLE_VALUE)
        return false;
    m_madePaths.insert(m_destPath.GetString());
    return true;
}

void CRecoveryLoop::DropOutput()
{
    if (m_output == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(m_output);
    m_output = INVALID_HANDLE_VALUE;
    DeleteFile(m_destPath);
}

int CRecoveryLoop::MarkFolderVisited(DWORD key)
{
    if (std::find(m_visitedKeys.begin(), m_visitedKeys.end(), key) != m_visitedKeys.end())
        return 1;
    if (m_visitedKeys.size() >= m_visitedCapacity && !GrowVisitedKeys())
        return 1; // not entered again: the folder counts as visited
    m_visitedKeys.push_back(key);
    return 0;
}

int CRecoveryLoop::MarkEntryFolderVisited(const CFileRecord& record)
{
    return MarkFolderVisited(m_volume ? m_volume->GetEntryLocationCluster(record) : (DWORD)record.m_location);
}

int CRecoveryLoop::GrowVisitedKeys()
{
    if (m_visitedKeys.size() < m_visitedCapacity)
        return 1;
    try {
        m_visitedKeys.reserve(m_visitedCapacity + VISITED_STEP);
    } catch (const std::bad_alloc&) {
        Message(IDS_OUT_OF_MEMORY, nullptr);
        return 0;
    }
    m_visitedCapacity += VISITED_STEP;
    return 1;
}

int CRecoveryLoop::MakeNumberedName()
{
    if (!m_record)
        return 0;
    CString base, extension;
    SplitFileExtension(m_document.GetDisplayName(m_record), base, extension);
    // An extension that is no plain name part is dropped.
    if (extension.GetLength() > 1 && !IsAcceptableMediumName(extension.Mid(1)))
        extension.Empty();
    if (extension.GetLength() > 32)
        extension.Empty();
    LONG n = (LONG)GetFirstDataCluster(&m_document, m_record);
    CString numbered;
    numbered.Format("#%ld%s", (long)n, extension.GetString());
    m_record->SetName(numbered);
    m_nameText = numbered;
    m_destPath = JoinDestination(m_currentDest, numbered);
    if (!Exists(m_destPath))
        return 1;
    for (int k = 1; k <= MAX_NAME_TRIES; ++k) {
        CString name;
        name.Format("#%ld~%d%s", (long)n, k, extension.GetString());
        CString path = JoinDestination(m_currentDest, name);
        if (!Exists(path)) {
            m_record->SetName(name);
            m_nameText = name;
            m_destPath = path;
            return 1;
        }
    }
    return 0;
}

int CRecoveryLoop::PrepareDestination()
{
    m_output = INVALID_HANDLE_VALUE;
    m_createFailed = 0;
    if (!m_record || m_record->IsDirectory())
        return 1;

    // The destination's file-system kind, once per run.
    if (!m_destChecked && m_currentDest.GetLength() >= 2 && m_currentDest[1] == ':' &&
        toupper((BYTE)m_currentDest[0]) != 'A' && toupper((BYTE)m_currentDest[0]) != 'B') {
        char fs[16];
        if (GetVolumeFsName(m_currentDest, fs, sizeof fs)) {
            if (strncmp(fs, "FAT16", 5) == 0)
                m_destKind = DEST_FS_FAT16;
            else if (strncmp(fs, "FAT32", 5) == 0)
                m_destKind = DEST_FS_FAT32;
            else if (strncmp(fs, "NTFS", 4) == 0)
                m_destKind = DEST_FS_NTFS;
            else if (strncmp(fs, "FAT", 3) == 0)
                m_destKind = DEST_FS_FAT16;
            else
                m_destKind = DEST_FS_UNKNOWN;
        }
        if (m_destKind != DEST_FS_UNKNOWN)
            m_destChecked = 1;
    }
    CString display = m_document.GetDisplayName(m_record);
    if (m_destChecked) {
        if (m_destKind == DEST_FS_FAT32 && m_record->m_size >= 0x100000000ull) {
            Message(IDS_FAT32_LIMIT, display);
            Skip(m_lastMessage);
            return 0;
        }
        if (m_destKind == DEST_FS_FAT16 && m_record->m_size >= 0x80000000ull) {
            Message(IDS_FAT16_LIMIT, display);
            Skip(m_lastMessage);
            return 0;
        }
    }

    m_nameText = display;
    m_destPath.Empty();
    // A name that is no plain component is never joined to a path: it is
    // shown as text and replaced by its numbered form.
    if (!IsAcceptableMediumName(m_nameText)) {
        CString shown = m_currentDest + (EndsWithBackslash(m_currentDest) ? "" : "\\") + m_nameText;
        // Too long for the host's name limit only: cut, extension kept.
        CString fitted = FitHostFileName(m_nameText);
        if (fitted != m_nameText && IsAcceptableMediumName(fitted)) {
            Message(IDS_NAME_OVER_HOST_LIMIT, shown);
            m_nameText = fitted;
        } else {
            Message(IDS_INVALID_NAME, shown);
            if (!MakeNumberedName()) {
                Skip(m_lastMessage);
                return 0;
            }
        }
    }
    FixReservedDeviceName(m_nameText);
    m_destPath = JoinDestination(m_currentDest, m_nameText);
    // A second record of one name in this run goes beside the first.
    if (m_madePaths.count(m_destPath.GetString())) {
        CString numbered = MakeNumberedFileName(m_destPath);
        if (numbered.IsEmpty()) {
            Message(IDS_CANNOT_CREATE, m_destPath);
            Skip(m_lastMessage);
            return 0;
        }
        m_destPath = numbered;
        m_nameText = m_destPath.Mid(LastSeparator(m_destPath) + 1);
    }
    m_host.SetProgress(0);
    m_host.ShowFile(m_nameText, m_record->m_size);
    m_fileSize = m_remaining = m_record->m_size;
    if (!IsPathAllowed(m_destPath)) {
        Message(IDS_CANNOT_CREATE, m_destPath);
        Skip(m_lastMessage);
        return 0;
    }

    // The file is made first: a name that exists gives the overwrite
    // question, any other failure the diagnosis of the loop.
    bool created = CreateOutput();
    DWORD createError = created ? 0 : GetLastError();
    if (!created && createError != ERROR_FILE_EXISTS && createError != ERROR_ALREADY_EXISTS) {
        m_createFailed = 1;
        m_written = 0;
        return 1;
    }
    if (!created) {
        if (m_fileDoNotAsk) {
            if (m_fileAnswer == OVERWRITE_NO) {
                Skip("exists");
                return 1;
            }
        } else {
            // The existing file must be there to be examined.
            HANDLE existing = CreateFile(m_destPath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                             FILE_ATTRIBUTE_SYSTEM,
                                         nullptr);
            if (existing == INVALID_HANDLE_VALUE) {
                Message(IDS_CANNOT_ACCESS, m_destPath);
                Skip(m_lastMessage);
                return 0;
            }
            CloseHandle(existing);
            int answer = OVERWRITE_CANCEL;
            int doNotAsk = 0;
            m_host.AskOverwrite(m_destPath, m_nameText, *m_record, answer, doNotAsk);
            m_fileAnswer = answer;
            // Cancel leaves the flag as it was.
            if (answer != OVERWRITE_CANCEL)
                m_fileDoNotAsk = doNotAsk;
            if (answer == OVERWRITE_NO || answer == OVERWRITE_CANCEL) {
                Skip(answer == OVERWRITE_NO ? "exists" : "cancelled");
                return 1;
            }
        }
        if (m_fileAnswer == OVERWRITE_SAVE_AS) {
            if (!MakeUniqueDestinationPath(m_destPath) || !IsPathAllowed(m_destPath)) {
                Message(IDS_CANNOT_CREATE, m_destPath);
                Skip(m_lastMessage);
                return 0;
            }
        } else if (m_fileAnswer == OVERWRITE_YES) {
            if (!m_document.IsDeleteProtectedDestination(m_currentDest) && m_destPath.GetLength() < MAX_NAME) {
                SetFileAttributes(m_destPath, FILE_ATTRIBUTE_NORMAL);
                DeleteFile(m_destPath);
            }
        }
    }

    for (int tries = 0;; ++tries) {
        SetLastError(0);
        if (!m_reader.Open(m_record, m_engine->m_freeTestFatCopy, FALSE)) {
            DropOutput();
            if (m_reader.GetOpenFailure() == CEntryReader::OPEN_ENCRYPTED) {
                Message(IDS_ENCRYPTED_NOT_RESTORABLE, display);
            } else {
                Message(IDS_CANNOT_OPEN, display);
            }
            Skip(m_lastMessage);
            return 0;
        }
        // The chain in the chosen FAT copy must fit the file.
        int copy = m_engine->m_freeTestFatCopy;
        if (m_engine->m_chainCheckSkip != 0 || m_volume->m_fsCode == FS_NTFS || copy < 0 ||
            m_volume->IsFirstClusterFree(*m_record, copy) || m_volume->IsChainComplete(*m_record, copy))
            break;
        m_reader.Close();
        if (tries >= MAX_FAT_COPY_TRIES || m_host.ChooseFatCopy(*m_engine, *m_record) != IDOK) {
            DropOutput();
            Skip("FAT copy choice cancelled");
            return 0;
        }
    }

    if (m_output == INVALID_HANDLE_VALUE && !CreateOutput()) {
        m_createFailed = 1;
        m_reader.Close();
    }
    m_written = 0;
    return 1;
}

int CRecoveryLoop::CloseDestination()
{
    if (m_output == INVALID_HANDLE_VALUE) {
        m_reader.Close();
        return 1;
    }
    if (m_success && m_record) {
        FILETIME created, accessed, modified;
        LocalFileTimeToFileTime(&m_record->m_created, &created);
        LocalFileTimeToFileTime(&m_record->m_accessed, &accessed);
        LocalFileTimeToFileTime(&m_record->m_modified, &modified);
        SetFileTime(m_output, &created, &accessed, &modified);
    }
    CloseHandle(m_output);
    m_output = INVALID_HANDLE_VALUE;
    m_reader.Close();
    if (!m_success || !m_record)
        return 0;
    DWORD attributes = m_record->m_attributes &
                       (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
    // The file was made new here and reads as archive already.
    if (attributes != FILE_ATTRIBUTE_ARCHIVE)
        SetFileAttributes(m_destPath, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
    return 1;
}

CRecoveryLoop::Diagnosis CRecoveryLoop::DiagnoseCreateFailure()
{
    if (m_document.IsDeleteProtectedDestination(m_currentDest)) {
        Message(IDS_PROTECTED_FOLDER, m_destPath);
        return OTHER_DESTINATION;
    }
    if (m_nameText.GetLength() > MAX_NAME) {
        Message(IDS_NAME_TOO_LONG, m_destPath);
        m_stop = 1;
        return STOP_RUN;
    }
    // Once more, for the reason; a file this makes is removed again.
    HANDLE again = CreateFile(m_destPath, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    if (again != INVALID_HANDLE_VALUE) {
        CloseHandle(again);
        DeleteFile(m_destPath);
        error = 0;
    }
    if (error == ERROR_DISK_FULL)
        return FULL_DISK;
    if (error == ERROR_WRITE_PROTECT || error == ERROR_FILE_EXISTS) {
        Message(IDS_WRITE_PROTECTED, nullptr);
        return OTHER_DESTINATION;
    }
    if (m_destPath.GetLength() > 0 && IsCdromDrive(m_destPath[0])) {
        MessageChar(IDS_READ_ONLY_MEDIUM, m_destPath[0]);
        return OTHER_DESTINATION;
    }
    Message(IDS_CANNOT_CREATE, m_destPath);
    return OTHER_DESTINATION;
}

void CRecoveryLoop::RebuildCurrentDestination()
{
    CString relative = m_relativePath;
    if (relative.GetLength() >= 2 && relative[0] == '.' && relative[1] == '\\')
        relative = relative.Mid(2);
    if (relative.IsEmpty())
        m_currentDest = m_destBase;
    else
        m_currentDest = JoinDestination(m_destBase, relative);
    if (!EndsWithBackslash(m_currentDest) && EndsWithBackslash(relative) && !relative.IsEmpty())
        m_currentDest += "\\";
}

int CRecoveryLoop::ChooseOtherDestination()
{
    for (int tries = 0; tries < MAX_DESTINATION_TRIES; ++tries) {
        CString folder;
        if (!m_host.ChooseDestination(folder))
            return 0;
        if (m_document.RefuseSameDriveDestination(folder))
            continue;
        if (!IsPathInsideFolder(folder, folder))
            continue; // not an absolute folder
        m_destBase = folder;
        RebuildCurrentDestination();
        CreateFolderPath(m_currentDest);
        m_destChecked = 0;
        m_destKind = DEST_FS_UNKNOWN;
        return 1;
    }
    return 0;
}

int CRecoveryLoop::AskFullDisk()
{
    char letter = m_currentDest.GetLength() ? m_currentDest[0] : '?';
    if (MessageChar(IDS_CANNOT_CONTINUE, letter, MB_YESNO | MB_ICONQUESTION) == IDYES)
        return ChooseOtherDestination();
    return 0;
}

bool CRecoveryLoop::ReadWithQuestion(BYTE* buffer, ULONGLONG first, int sectors, size_t chunk, size_t& valid)
{
    DWORD bytesPerSector = m_volume->m_sectorSize;
    for (int attempt = 0;; ++attempt) {
        int got = m_reader.ReadSectors(buffer, first, sectors);
        if (got < 0)
            got = 0;
        valid = std::min<size_t>(chunk, (size_t)got * bytesPerSector);
        if (got >= sectors)
            return true;
        if (m_volume->m_status != VOLUME_OK)
            return false; // a read error: the volume has asked already
        // The data ends before the recorded size: not kept as if whole.
        int answer = BADSECTOR_SKIP;
        if (!m_skipAllShortReads) {
            char number[32];
            snprintf(number, sizeof number, "%llu", (unsigned long long)(first + (ULONGLONG)got));
            CString text = FormatId(IDS_UNREADABLE_SECTOR, number);
            answer = AskBadSectorWithText(text);
        }
        if (answer == BADSECTOR_RETRY && attempt < MAX_READ_RETRIES)
            continue;
        if (answer == BADSECTOR_SKIP || answer == BADSECTOR_SKIP_ALL) {
            if (answer == BADSECTOR_SKIP_ALL)
                m_skipAllShortReads = true;
            memset(buffer + valid, 0, chunk - valid);
            m_zeroFilledBytes += chunk - valid;
            valid = chunk;
            return true;
        }
        m_lastMessage = "stopped at unreadable data";
        return false;
    }
}

int CRecoveryLoop::CopyData()
{
    DWORD bytesPerSector = m_volume->m_sectorSize ? m_volume->m_sectorSize : 512;
    BYTE* buffer = m_buffer.data();
    while (m_remaining > 0) {
        size_t chunk = (size_t)std::min<ULONGLONG>(m_remaining, m_bufferSize);
        int sectors = (int)((chunk + bytesPerSector - 1) / bytesPerSector);
        ULONGLONG first = m_written / bytesPerSector;
        size_t valid = 0;
        bool whole = ReadWithQuestion(buffer, first, sectors, chunk, valid);
        m_host.Pump();
        if (valid > 0) {
            DWORD done = 0;
            if (!WriteFile(m_output, buffer, (DWORD)valid, &done, nullptr)) {
                if (GetLastError() == ERROR_DISK_FULL)
                    SetSaveErrorMessageId(IDS_DISK_FULL);
                m_success = 0;
                break;
            }
            if (done < valid) {
                m_success = 0;
                break;
            }
        }
        if (!whole) {
            m_success = 0;
            break;
        }
        m_written += valid;
        m_remaining -= valid;
        if (m_fileSize)
            m_host.SetProgress((int)((m_fileSize - m_remaining) * 100 / m_fileSize));
        if (m_stop) {
            m_success = 0;
            CloseDestination();
            Sleep(1);
            if (!m_document.IsDeleteProtectedDestination(m_destPath))
                DeleteFile(m_destPath);
            return 0;
        }
    }
    return 1;
}

int CRecoveryLoop::RecoverFiles(CFileRecordList& list, int pass, const std::vector<BYTE>& deleted)
{
    int count = list.GetCount();
    for (int index = 0; index < count; ++index) {
        m_success = 1;
        m_index = index;
        m_record = list.GetAt(index);
        if (!m_record || !m_document.IsEntryShown(m_record) || m_record->IsDirectory())
            continue;
        if (index >= (int)deleted.size() || deleted[(size_t)index] != pass)
            continue;
        m_skipReason.Empty();
        m_lastMessage.Empty();
        m_zeroFilledBytes = 0;
        m_volume->ResetOperationZeroFill();
        int attempts = 0;
        bool stopRun = false;
        for (;;) {
            SetSaveErrorMessageId(IDS_CANNOT_CREATE);
            PrepareDestination();
            if (!m_createFailed)
                break;
            Diagnosis d = DiagnoseCreateFailure();
            if (d == STOP_RUN) {
                stopRun = true;
                break;
            }
            if (++attempts > MAX_DESTINATION_TRIES) {
                m_skipReason = m_lastMessage;
                break;
            }
            if (d == FULL_DISK ? !AskFullDisk() : !ChooseOtherDestination()) {
                stopRun = true;
                break;
            }
        }
        if (stopRun || m_stop || m_fileAnswer == OVERWRITE_CANCEL) {
            Report(RecoveryOutcome::Failed, m_lastMessage.IsEmpty() ? "cancelled" : m_lastMessage.GetString());
            m_record = nullptr;
            return 0;
        }
        if (m_output == INVALID_HANDLE_VALUE) {
            bool failed = m_skipReason != "exists" && m_skipReason != "FAT copy choice cancelled";
            Report(failed ? RecoveryOutcome::Failed : RecoveryOutcome::Skipped,
                   m_skipReason.IsEmpty() ? "skipped" : m_skipReason.GetString());
            continue;
        }
        if (!CopyData()) {
            Report(RecoveryOutcome::Failed, "cancelled");
            m_record = nullptr;
            return 0;
        }
        int closed = CloseDestination();
        if (!m_success || !closed) {
            Sleep(1);
            DeleteFile(m_destPath);
            int id = GetSaveErrorMessageId();
            if (id == IDS_DISK_FULL) {
                m_lastMessage = FormatId(IDS_DISK_FULL, nullptr);
                Report(RecoveryOutcome::Failed, m_lastMessage);
                if (!AskFullDisk())
                    return 0;
                // The same file again, in the new place.
                --index;
                continue;
            }
            CString reason = m_lastMessage;
            Message(id, m_document.GetDisplayName(m_record));
            Report(RecoveryOutcome::Failed, reason.IsEmpty() ? m_lastMessage.GetString() : reason.GetString());
            continue;
        }
        ULONGLONG zeroFilled = m_zeroFilledBytes + m_volume->GetOperationZeroFilled() * m_volume->m_sectorSize;
        if (zeroFilled) {
            CString text;
            text.Format("%s (zero-filled %llu bytes)", m_destPath.GetString(), (unsigned long long)zeroFilled);
            Report(RecoveryOutcome::ZeroFilled, text);
        } else {
            Report(RecoveryOutcome::Written, m_destPath);
        }
    }
    return 1;
}

int CRecoveryLoop::RecoverFolders(CFileRecordList& list, int pass, const std::vector<BYTE>& deleted,
                                  CFileRecordList& levelList)
{
    int count = list.GetCount();
    for (int index = 0; index < count; ++index) {
        m_success = 1;
        m_index = index;
        m_record = list.GetAt(index);
        if (!m_record || !m_document.IsEntryShown(m_record) || !m_record->IsDirectory())
            continue;
        const char* raw = m_record->GetName();
        if (raw && (strcmp(raw, ".") == 0 || strcmp(raw, "..") == 0))
            continue;
        if (index >= (int)deleted.size() || deleted[(size_t)index] != pass)
            continue;
        m_lastMessage.Empty();
        CString name = m_document.GetDisplayName(m_record);
        // A type folder (".JPG") is written without its dot, which would
        // hide it on the host.
        if (m_record->m_kind == RECORD_KIND_FOUND_TYPE)
            while (name.GetLength() > 1 && name[0] == '.')
                name = name.Mid(1);
        if (!IsAcceptableMediumName(name)) {
            CString shown = m_currentDest + (EndsWithBackslash(m_currentDest) ? "" : "\\") + name;
            Message(IDS_INVALID_NAME, shown);
            name.Format("#%ld", (long)(LONG)GetFirstDataCluster(&m_document, m_record));
        }
        FixReservedDeviceName(name);
        CString folderRelative = JoinDestination(m_relativePath, name);
        m_host.ShowFolder(folderRelative);
        CString folderPath = JoinDestination(m_currentDest, name);
        if (folderPath.GetLength() > MAX_FOLDER_PATH) {
            if (Message(IDS_FOLDER_NAME_TOO_LONG, folderPath, MB_YESNO | MB_ICONQUESTION) == IDYES) {
                Report(RecoveryOutcome::Skipped, m_lastMessage);
                continue;
            }
            return 0;
        }
        if (!IsPathAllowed(folderPath) || HasSymlinkBelow(m_destBase, folderPath)) {
            Message(IDS_CANNOT_MAKE, folderPath);
            Report(RecoveryOutcome::Failed, m_lastMessage);
            continue;
        }
        if (!Exists(folderPath)) {
            if (!CreateDirectory(folderPath, nullptr)) {
                if (m_document.IsDeleteProtectedDestination(folderPath)) {
                    Message(IDS_PROTECTED_FOLDER, folderPath);
                } else if (folderPath.GetLength() > MAX_NAME) {
                    Message(IDS_NAME_TOO_LONG, folderPath);
                    m_stop = 1;
                } else if (!CreateDirectory(folderPath, nullptr)) {
                    Message(IDS_CANNOT_CREATE, folderPath);
                }
                if (!IsFolderOnHost(folderPath)) {
                    Report(RecoveryOutcome::Failed, m_lastMessage);
                    return 0;
                }
            }
        } else {
            int answer = m_folderAnswer;
            if (!m_folderDoNotAsk) {
                int doNotAsk = 0;
                answer = OVERWRITE_CANCEL;
                m_host.AskFolderOverwrite(folderPath, answer, doNotAsk);
                m_folderAnswer = answer;
                if (answer != OVERWRITE_CANCEL)
                    m_folderDoNotAsk = doNotAsk;
            }
            if (answer == OVERWRITE_CANCEL) {
                Report(RecoveryOutcome::Failed, "cancelled");
                return 0;
            }
            if (answer == OVERWRITE_NO) {
                Report(RecoveryOutcome::Skipped, "exists");
                continue;
            }
            if (answer == OVERWRITE_SAVE_AS) {
                if (!MakeUniqueFolderName(folderPath) || !IsPathAllowed(folderPath) ||
                    !CreateDirectory(folderPath, nullptr)) {
                    Message(IDS_CANNOT_MAKE, folderPath);
                    Report(RecoveryOutcome::Failed, m_lastMessage);
                    continue;
                }
                int slash = LastSeparator(folderPath);
                folderRelative = JoinDestination(m_relativePath, folderPath.Mid(slash + 1));
            } else if (!IsFolderOnHost(folderPath)) {
                Message(IDS_CANNOT_MAKE, folderPath);
                Report(RecoveryOutcome::Failed, m_lastMessage);
                continue;
            }
        }
        Report(RecoveryOutcome::Written, folderPath);

        // Descend.
        levelList.RemoveAll();
        if (m_depth >= MAX_DEPTH)
            continue;
        CFileRecordList* descend = &levelList;
        if (m_record->m_kind == RECORD_KIND_FOUND_TYPE) {
            descend = GetFoundTypeList(m_document, *m_record);
            if (!descend || descend->GetCount() == 0)
                continue;
        } else if (m_record->m_kind == RECORD_KIND_LOG) {
            if (MarkFolderVisited(m_record->GetFirstCluster()))
                continue;
            m_engine->OpenEntryFolder(*m_record);
        } else if (MarkEntryFolderVisited(*m_record)) {
            continue;
        }
        if (descend == &levelList &&
            (m_document.FillEntryFolderList(*m_record, levelList) <= 0 || levelList.GetCount() == 0))
            continue;
        CString savedRelative = m_relativePath;
        m_relativePath = folderRelative;
        m_currentDest = folderPath;
        int savedIndex = m_index;
        CFileRecord* savedRecord = m_record;
        ++m_depth;
        int result = RecoverItems(*descend);
        --m_depth;
        m_record = savedRecord;
        m_index = savedIndex;
        m_relativePath = savedRelative;
        // A destination changed below holds from now on.
        RebuildCurrentDestination();
        if (!result)
            return 0;
    }
    return 1;
}

CFileRecordList* GetFoundTypeList(CCorvessaDoc& document, const CFileRecord& record)
{
    if (record.m_kind != RECORD_KIND_FOUND_TYPE)
        return nullptr;
    return document.GetFileTypes().GetFoundList((int)(LONG)record.m_location);
}

int CRecoveryLoop::RecoverItems(CFileRecordList& list)
{
    if (!m_volume)
        return 0;
    // Each record's pass is decided once: a FAT copy chosen on the way
    // changes what the deleted test answers.
    std::vector<BYTE> deleted((size_t)std::max(list.GetCount(), 0));
    for (int i = 0; i < list.GetCount(); ++i)
        deleted[(size_t)i] = list.GetAt(i) && m_document.IsEntryDeleted(list.GetAt(i)) ? 1 : 0;
    for (int pass = 0; pass < 2; ++pass)
        if (!RecoverFiles(list, pass, deleted))
            return 0;
    CFileRecordList levelList;
    int result = 1;
    for (int pass = 0; pass < 2 && result; ++pass)
        result = RecoverFolders(list, pass, deleted, levelList);
    m_record = nullptr;
    return result;
}
