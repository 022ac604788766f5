/*
 * Answers Win32 privilege, account and file security calls from the host's users, groups and
 * permission bits. An account name becomes a SID, the SID goes into an access list, the list and
 * an owner go into a descriptor, and SetFileSecurity turns that descriptor into a chown and a
 * chmod. The list and descriptor builders work on memory the caller supplies and keep pointers to
 * it. The enabled privileges are one process-wide bit set behind a mutex, filled by
 * AdjustTokenPrivileges and consulted when a file's owner is to change. Results go through the
 * last error, mostly by way of SetAnswer.
 */
#include "platform/win32/FileSecurity.h"

#include "platform/win32/CodePage.h"
#include "platform/win32/Files.h"
#include "platform/win32/LastError.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct PrivilegeName {
    const char* name;
    DWORD value;
};
// An entry's position here is its bit number in g_enabled, so SE_BACKUP_NAME at index 1 is bit 1
// (mask 2). The value is the LUID low part handed to callers.
const PrivilegeName kPrivileges[] = {
    {SE_TAKE_OWNERSHIP_NAME, 9},
    {SE_BACKUP_NAME, 17},
    {SE_RESTORE_NAME, 18},
};
constexpr DWORD kPrivilegeCount = sizeof kPrivileges / sizeof kPrivileges[0];

// The process token's enabled privileges, one bit per entry of kPrivileges.
std::mutex g_privilegeLock;
// Guarded by g_privilegeLock. It starts at 0, so a privilege counts as disabled until
// AdjustTokenPrivileges turns it on.
DWORD g_enabled = 0;

// Turns a LUID back into its bit number by comparing it with the values LookupPrivilegeValue gives
// out. A LUID of 18 with a zero high part gives 2, an unknown one gives -1, which must not be used
// as a shift count.
int PrivilegeIndex(const LUID& luid)
{
    for (DWORD i = 0; i < kPrivilegeCount; ++i)
        if (luid.HighPart == 0 && luid.LowPart == kPrivileges[i].value)
            return static_cast<int>(i);
    return -1;
}

bool PrivilegesHeld()
{
    return ::geteuid() == 0;
}

// Takes g_privilegeLock, which is not recursive, so it must not be called with that lock held. An
// unknown name counts as not enabled, and the lookup overwrites the last error.
bool PrivilegeEnabled(const char* name)
{
    LUID luid{};
    if (!LookupPrivilegeValue(nullptr, name, &luid))
        return false;
    std::lock_guard<std::mutex> lock(g_privilegeLock);
    const int index = PrivilegeIndex(luid);
    return index >= 0 && (g_enabled & (1u << index));
}

// Bytes before the first sub-authority: revision, sub-authority count and the six-byte authority.
constexpr DWORD kSidHeader = 8;

// A SID with the authority's last byte and the sub-authorities given.
DWORD MakeSid(BYTE authority, const DWORD* subAuthorities, BYTE count, PSID sid, DWORD length)
{
    // The size is returned whether or not anything was written, so a first call with a null sid
    // asks for the length. Two sub-authorities need 8 + 4 * 2 = 16 bytes, one needs 12.
    const DWORD needed = kSidHeader + 4u * count;
    if (sid && length >= needed) {
        BYTE* bytes = static_cast<BYTE*>(sid);
        std::memset(bytes, 0, kSidHeader);
        bytes[0] = SID_REVISION;
        bytes[1] = count;
        // The authority is big-endian in bytes 2 to 7, so a value below 256 sits in byte 7 alone.
        // ClassifySid reads it back as Value[5].
        bytes[7] = authority;
        std::memcpy(bytes + kSidHeader, subAuthorities, 4u * count);
    }
    return needed;
}

enum class SidKind { Other, User, Group, Everyone };

// The reverse of the SIDs LookupAccountName builds. On User and Group, id is the host uid or gid;
// for the other kinds the caller must not use it. The validity test comes first because the later
// lines read the count and sub-authorities through the pointer.
SidKind ClassifySid(PSID sid, DWORD& id)
{
    id = 0;
    if (!IsValidSid(sid))
        return SidKind::Other;
    const BYTE count = *GetSidSubAuthorityCount(sid);
    const BYTE authority = GetSidIdentifierAuthority(sid)->Value[5];
    if (authority == 1 && count == 1 && *GetSidSubAuthority(sid, 0) == 0)
        return SidKind::Everyone;
    // S-1-22-1-1000 has count 2, kind 1 and id 1000, so it is the host user with uid 1000.
    // S-1-22-2-100 is the group with gid 100.
    if (authority == 22 && count == 2) {
        id = *GetSidSubAuthority(sid, 1);
        const DWORD kind = *GetSidSubAuthority(sid, 0);
        if (kind == 1)
            return SidKind::User;
        if (kind == 2)
            return SidKind::Group;
    }
    return SidKind::Other;
}

// Reduces an access mask to one rwx digit, which the caller shifts to the owner, group or other
// place. FILE_ALL_ACCESS contains the read, write and execute bits and gives 7; rights with no
// counterpart here, such as delete, add nothing.
mode_t BitsOfMask(DWORD mask)
{
    mode_t bits = 0;
    if (mask & (GENERIC_ALL | GENERIC_READ | FILE_READ_DATA))
        bits |= 4;
    if (mask & (GENERIC_ALL | GENERIC_WRITE | FILE_WRITE_DATA))
        bits |= 2;
    if (mask & (GENERIC_ALL | GENERIC_EXECUTE | FILE_EXECUTE))
        bits |= 1;
    return bits;
}

// Sets the last error on success too, so a caller sees ERROR_SUCCESS and not a leftover value. The
// result can be returned directly as the BOOL of the call.
bool SetAnswer(DWORD error)
{
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

// The host file behind a path, opened without following a link (O_PATH).
class PathHandle {
public:
    explicit PathHandle(LPCSTR fileName)
    {
        MappedPath mapped;
        if (!fileName || !MapWindowsPath(fileName, mapped))
            return;
        // Volumes and physical drives have no owner or list to set here, so just ordinary paths go
        // on.
        if (mapped.kind != PathKind::File) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return;
        }
        // O_PATH needs no read or write permission on the file itself, so a file its owner cannot
        // read can still be given new permissions.
        m_fd = ::open(mapped.hostPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0) {
            SetLastErrorFromErrno();
            return;
        }
        // With O_PATH, O_NOFOLLOW does not fail on a link but opens the link itself, so the link
        // has to be recognised from its mode and refused here.
        if (::fstat(m_fd, &m_stat) != 0 || S_ISLNK(m_stat.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~PathHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    const struct stat& Stat() const { return m_stat; }

private:
    int m_fd = -1;
    struct stat m_stat {};
};

// EPERM is what chown and chmod give to a caller who is not allowed the change; it is fixed to
// access denied here whatever the general table says.
DWORD ErrorOfErrno(int err)
{
    return err == EPERM ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(err);
}

} // namespace

BOOL LookupPrivilegeValue(LPCSTR systemName, LPCSTR name, PLUID luid)
{
    // A systemName that points to an empty text is accepted like null.
    if ((systemName && *systemName) || !name || !luid)
        return SetAnswer(ERROR_INVALID_PARAMETER);
    for (const PrivilegeName& privilege : kPrivileges) {
        // The comparison is exact, including letter case.
        if (std::strcmp(privilege.name, name) == 0) {
            luid->LowPart = privilege.value;
            luid->HighPart = 0;
            return SetAnswer(ERROR_SUCCESS);
        }
    }
    return SetAnswer(ERROR_NO_SUCH_PRIVILEGE);
}

// Works out the new set in a local copy, reports the differences and stores the copy last. A
// failure on the way therefore leaves the token's privileges as they were. The lock is held
// throughout, so the former state reported and the state replaced are the same one.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, LPDWORD returnLength)
{
    if (!IsProcessTokenHandle(token))
        return SetAnswer(ERROR_INVALID_HANDLE);
    if (!disableAllPrivileges && !newState)
        return SetAnswer(ERROR_INVALID_PARAMETER);
    std::lock_guard<std::mutex> lock(g_privilegeLock);
    DWORD next = g_enabled;
    bool notAssigned = false;
    if (disableAllPrivileges) {
        next = 0;
    } else {
        for (DWORD i = 0; i < newState->PrivilegeCount; ++i) {
            const int index = PrivilegeIndex(newState->Privileges[i].Luid);
            // An unknown LUID, or enabling without root, skips that entry but not the rest of the
            // list. Disabling needs no root.
            if (index < 0 || (newState->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED && !PrivilegesHeld())) {
                notAssigned = true;
                continue;
            }
            if (newState->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED)
                next |= 1u << index;
            else
                next &= ~(1u << index);
        }
    }
    // A set bit marks a privilege whose state differs. With g_enabled 001 and next 100 in binary,
    // changed is 101, so two entries are reported.
    const DWORD changed = next ^ g_enabled;
    DWORD changedCount = 0;
    for (DWORD i = 0; i < kPrivilegeCount; ++i)
        if (changed & (1u << i))
            ++changedCount;
    if (previousState) {
        // Sized by the entries that changed, not by the number requested. With two changes this is
        // 4 + 12 * 2 = 28 bytes.
        const DWORD needed = static_cast<DWORD>(sizeof(DWORD) + sizeof(LUID_AND_ATTRIBUTES) * changedCount);
        if (returnLength)
            *returnLength = needed;
        // Returning here, before g_enabled is assigned, means a retry with a larger buffer still
        // finds the same changes to make and report.
        if (bufferLength < needed)
            return SetAnswer(ERROR_INSUFFICIENT_BUFFER);
        previousState->PrivilegeCount = changedCount;
        DWORD out = 0;
        for (DWORD i = 0; i < kPrivilegeCount; ++i) {
            if (!(changed & (1u << i)))
                continue;
            previousState->Privileges[out].Luid = LUID{kPrivileges[i].value, 0};
            // Reads g_enabled, not next, because the caller wants the former attributes. Passing
            // this list back as newState restores them.
            previousState->Privileges[out].Attributes = (g_enabled & (1u << i)) ? SE_PRIVILEGE_ENABLED : 0;
            ++out;
        }
    }
    g_enabled = next;
    // The call succeeds even when entries were skipped, so callers have to look at the last error
    // to learn whether the whole request took effect.
    SetLastError(notAssigned ? ERROR_NOT_ALL_ASSIGNED : ERROR_SUCCESS);
    return TRUE;
}

// Tries "Everyone", then host users, then host groups, so a name that is both a user and a group
// gives the user. The domain written before a backslash is dropped, not checked.
BOOL LookupAccountName(LPCSTR systemName, LPCSTR accountName, PSID sid, LPDWORD sidLength, LPSTR domainName,
                       LPDWORD domainLength, PSID_NAME_USE use)
{
    if ((systemName && *systemName) || !accountName || !sidLength || !domainLength || !use)
        return SetAnswer(ERROR_INVALID_PARAMETER);
    std::string name = accountName;
    if (const char* slash = std::strchr(accountName, '\\'))
        name = slash + 1;
    // Host account names are looked up in UTF-8, while the caller's text is in the ANSI code page.
    const std::string host = AnsiToUtf8(name);
    DWORD sub[2] = {0, 0};
    BYTE authority = 22, count = 2;
    std::string domain;
    SID_NAME_USE kind = SidTypeUser;
    // Backing store for the strings in user and grp. It must outlive foundUser and foundGroup, and
    // both lookups may share it because the second runs after the first found nothing.
    std::vector<char> text(16384);
    passwd user{};
    passwd* foundUser = nullptr;
    group grp{};
    group* foundGroup = nullptr;
    if (name == "Everyone") {
        authority = 1;
        count = 1;
        kind = SidTypeWellKnownGroup;
    } else if (getpwnam_r(host.c_str(), &user, text.data(), text.size(), &foundUser) == 0 && foundUser) {
        sub[0] = 1;
        sub[1] = foundUser->pw_uid;
        domain = "Unix User";
    } else if (getgrnam_r(host.c_str(), &grp, text.data(), text.size(), &foundGroup) == 0 && foundGroup) {
        sub[0] = 2;
        sub[1] = foundGroup->gr_gid;
        domain = "Unix Group";
        kind = SidTypeGroup;
    } else {
        return SetAnswer(ERROR_NONE_MAPPED);
    }
    // A sizing call: with a null sid nothing is written.
    const DWORD neededSid = MakeSid(authority, sub, count, nullptr, 0);
    const DWORD neededDomain = static_cast<DWORD>(domain.size() + 1);
    // Both lengths are reported together, so one failed call is enough to size both buffers. The
    // domain size includes the terminator here: "Unix User" asks for 10.
    if (!sid || *sidLength < neededSid || !domainName || *domainLength < neededDomain) {
        *sidLength = neededSid;
        *domainLength = neededDomain;
        return SetAnswer(ERROR_INSUFFICIENT_BUFFER);
    }
    MakeSid(authority, sub, count, sid, *sidLength);
    // Copies the terminator as well, but the length returned on success leaves it out, so "Unix
    // User" gives 9.
    std::memcpy(domainName, domain.c_str(), neededDomain);
    *sidLength = neededSid;
    *domainLength = neededDomain - 1;
    *use = kind;
    return SetAnswer(ERROR_SUCCESS);
}

// Prepares an empty list in the caller's buffer. AclSize is a 16-bit field, hence the upper limit
// of 0xFFFC, the largest multiple of four it can hold.
BOOL InitializeAcl(PACL acl, DWORD aclLength, DWORD aclRevision)
{
    if (!acl || aclLength < sizeof(ACL) || aclLength > 0xFFFC || aclRevision != ACL_REVISION)
        return SetAnswer(aclLength < sizeof(ACL) ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_PARAMETER);
    acl->AclRevision = static_cast<BYTE>(aclRevision);
    acl->Sbz1 = 0;
    // Rounded down to a multiple of four: a 30-byte buffer becomes a 28-byte list, and the last
    // two bytes stay unused.
    acl->AclSize = static_cast<WORD>(aclLength & ~3u);
    acl->AceCount = 0;
    acl->Sbz2 = 0;
    return SetAnswer(ERROR_SUCCESS);
}

namespace {

// Offset of the end of the last entry, or 0 when the list is damaged.
DWORD AclUsed(const ACL* acl)
{
    // Starts behind the list header, so a sound list, even an empty one, gives at least
    // sizeof(ACL) and 0 is free to mean damaged.
    DWORD used = sizeof(ACL);
    const BYTE* base = reinterpret_cast<const BYTE*>(acl);
    for (WORD i = 0; i < acl->AceCount; ++i) {
        if (used + sizeof(ACE_HEADER) > acl->AclSize)
            return 0;
        ACE_HEADER header;
        std::memcpy(&header, base + used, sizeof header);
        // An entry smaller than its own header is refused along with one that runs past the end; a
        // size of 0 would otherwise leave the walk standing still.
        if (header.AceSize < sizeof(ACE_HEADER) || used + header.AceSize > acl->AclSize)
            return 0;
        used += header.AceSize;
    }
    return used;
}

} // namespace

// Appends one entry behind those already there. Each check comes before the first write, so a
// refused call leaves the list unchanged.
BOOL AddAccessAllowedAce(PACL acl, DWORD aceRevision, DWORD accessMask, PSID sid)
{
    if (!acl || acl->AclRevision != ACL_REVISION || aceRevision != ACL_REVISION)
        return SetAnswer(ERROR_INVALID_ACL);
    if (!IsValidSid(sid))
        return SetAnswer(ERROR_INVALID_SID);
    const DWORD used = AclUsed(acl);
    if (used == 0)
        return SetAnswer(ERROR_INVALID_ACL);
    const DWORD sidLength = GetLengthSid(sid);
    // Header, mask and SID in a row. For Everyone that is 4 + 4 + 12 = 20 bytes, for a host user 4
    // + 4 + 16 = 24, so a list holding both needs 8 + 20 + 24 = 52.
    const DWORD aceSize = static_cast<DWORD>(sizeof(ACE_HEADER) + sizeof(DWORD)) + sidLength;
    if (used + aceSize > acl->AclSize)
        return SetAnswer(ERROR_ALLOTTED_SPACE_EXCEEDED);
    BYTE* at = reinterpret_cast<BYTE*>(acl) + used;
    ACE_HEADER header{ACCESS_ALLOWED_ACE_TYPE, 0, static_cast<WORD>(aceSize)};
    // The fields are copied bytewise, so the code does not depend on how the caller's buffer is
    // aligned.
    std::memcpy(at, &header, sizeof header);
    std::memcpy(at + sizeof header, &accessMask, sizeof accessMask);
    std::memcpy(at + sizeof header + sizeof accessMask, sid, sidLength);
    ++acl->AceCount;
    return SetAnswer(ERROR_SUCCESS);
}

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision)
{
    if (!descriptor || revision != SECURITY_DESCRIPTOR_REVISION)
        return SetAnswer(ERROR_INVALID_PARAMETER);
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    *sd = SECURITY_DESCRIPTOR{};
    sd->Revision = SECURITY_DESCRIPTOR_REVISION;
    return SetAnswer(ERROR_SUCCESS);
}

// Stores the pointer, not a copy, so the SID must stay alive and unchanged until SetFileSecurity
// has used the descriptor.
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL ownerDefaulted)
{
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION)
        return SetAnswer(ERROR_INVALID_SECURITY_DESCR);
    sd->Owner = owner;
    sd->Control = static_cast<WORD>((sd->Control & ~SE_OWNER_DEFAULTED) | (ownerDefaulted ? SE_OWNER_DEFAULTED : 0));
    return SetAnswer(ERROR_SUCCESS);
}

// Two cases must be kept apart: present with a null list, which gives everyone access, and not
// present, which SetFileSecurity refuses. As with the owner, just the pointer is kept.
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted)
{
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION)
        return SetAnswer(ERROR_INVALID_SECURITY_DESCR);
    sd->Dacl = daclPresent ? dacl : nullptr;
    WORD control = static_cast<WORD>(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (daclPresent)
        control |= SE_DACL_PRESENT | (daclDefaulted ? SE_DACL_DEFAULTED : 0);
    sd->Control = control;
    return SetAnswer(ERROR_SUCCESS);
}

namespace {

// The uid comes from the SID and is compared with the snapshot in file. Naming the present owner
// again succeeds at once, before the privilege is looked at.
BOOL SetOwner(const PathHandle& file, PSID owner)
{
    DWORD uid = 0;
    if (ClassifySid(owner, uid) != SidKind::User)
        return SetAnswer(ERROR_INVALID_OWNER);
    if (uid == file.Stat().st_uid)
        return SetAnswer(ERROR_SUCCESS);
    // Only the running user can be made owner, and only with the privilege.
    if (uid != static_cast<DWORD>(::geteuid()))
        return SetAnswer(ERROR_INVALID_OWNER);
    if (!PrivilegeEnabled(SE_TAKE_OWNERSHIP_NAME))
        return SetAnswer(ERROR_PRIVILEGE_NOT_HELD);
    // The empty path with AT_EMPTY_PATH makes the call act on the O_PATH descriptor itself, which
    // plain fchown does not accept. A gid of -1 leaves the group alone.
    if (::fchownat(file.Fd(), "", uid, static_cast<gid_t>(-1), AT_EMPTY_PATH) != 0)
        return SetAnswer(ErrorOfErrno(errno));
    return SetAnswer(ERROR_SUCCESS);
}

// Builds the complete mode from zero, so a class of users without an entry loses its access.
// Entries for the same class add up. An unsupported entry returns before chmod, so the file is
// never left with half a list. Owner read and write plus Everyone read gives 0600 | 0444 = 0644.
BOOL SetAccessList(const PathHandle& file, const ACL* acl)
{
    const struct stat& st = file.Stat();
    mode_t mode = 0;
    if (!acl) {
        mode = 0666 | (st.st_mode & 0111); // no list: everyone has access
    } else {
        // AclUsed has to pass before the loop below, which steps from entry to entry without
        // checking the list's end again.
        if (acl->AclRevision != ACL_REVISION || AclUsed(acl) == 0)
            return SetAnswer(ERROR_INVALID_ACL);
        const BYTE* at = reinterpret_cast<const BYTE*>(acl) + sizeof(ACL);
        for (WORD i = 0; i < acl->AceCount; ++i) {
            ACE_HEADER header;
            std::memcpy(&header, at, sizeof header);
            // The smallest entry accepted has room for a whole SID header, so the SID's count byte
            // can be read in the next steps.
            if (header.AceType != ACCESS_ALLOWED_ACE_TYPE ||
                header.AceSize < sizeof(ACE_HEADER) + sizeof(DWORD) + kSidHeader)
                return SetAnswer(ERROR_NOT_SUPPORTED);
            DWORD mask;
            std::memcpy(&mask, at + sizeof header, sizeof mask);
            std::vector<BYTE> sid(at + sizeof header + sizeof mask, at + header.AceSize);
            // The length follows from the SID's own count byte, so it is held against the bytes
            // the entry really has before ClassifySid reads the sub-authorities.
            if (GetLengthSid(sid.data()) > sid.size())
                return SetAnswer(ERROR_INVALID_ACL);
            const mode_t bits = BitsOfMask(mask);
            DWORD id = 0;
            switch (ClassifySid(sid.data(), id)) {
            // Multiplying by 0111 repeats the digit in all three places: read and execute, 5,
            // becomes 0555.
            case SidKind::Everyone: mode |= bits * 0111; break;
            case SidKind::User:
                if (id != st.st_uid)
                    return SetAnswer(ERROR_NOT_SUPPORTED);
                mode |= bits << 6;
                break;
            case SidKind::Group:
                if (id != st.st_gid)
                    return SetAnswer(ERROR_NOT_SUPPORTED);
                mode |= bits << 3;
                break;
            case SidKind::Other: return SetAnswer(ERROR_NOT_SUPPORTED);
            }
            at += header.AceSize;
        }
    }
    // fchmod cannot take an O_PATH descriptor; its /proc name reaches the same file.
    const std::string self = "/proc/self/fd/" + std::to_string(file.Fd());
    // Of the special bits only the sticky bit is carried over; set-user-ID and set-group-ID are
    // dropped whenever a list is set.
    if (::chmod(self.c_str(), mode | (st.st_mode & 07000 & ~(S_ISUID | S_ISGID))) != 0)
        return SetAnswer(ErrorOfErrno(errno));
    return SetAnswer(ERROR_SUCCESS);
}

} // namespace

// Applies the owner first and the list second, because an entry for a user is matched against the
// file's owner at that moment. A list naming the new owner is thus accepted in the same call.
BOOL SetFileSecurity(LPCSTR fileName, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor)
{
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (!sd || sd->Revision != SECURITY_DESCRIPTOR_REVISION)
        return SetAnswer(ERROR_INVALID_SECURITY_DESCR);
    // A request for the group or other parts is refused as a whole, before the file is touched.
    if (information & ~(OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION))
        return SetAnswer(ERROR_NOT_SUPPORTED);
    PathHandle file(fileName);
    if (!file.Ok())
        return FALSE;
    if ((information & OWNER_SECURITY_INFORMATION) && !SetOwner(file, sd->Owner))
        return FALSE;
    if (information & DACL_SECURITY_INFORMATION) {
        if (!(sd->Control & SE_DACL_PRESENT))
            return SetAnswer(ERROR_INVALID_SECURITY_DESCR);
        PathHandle again(fileName); // the owner may have changed
        if (!again.Ok())
            return FALSE;
        return SetAccessList(again, sd->Dacl);
    }
    return SetAnswer(ERROR_SUCCESS);
}
