// Privileges of the process token, account lookup, security descriptors,
// access lists and a file's owner and access list, over the process's
// credentials.
//
// Privileges are held only by a process running as root (effective uid 0);
// the token records which of them are enabled. Enabling one that is not held
// succeeds with ERROR_NOT_ALL_ASSIGNED, as Windows answers.
//
// SetFileSecurity maps the owner to chown (the owner must be the running
// user; another owner than the present one needs SeTakeOwnershipPrivilege
// enabled and root) and the access list to the file's permission bits: an
// allowed entry for the file's owner gives the owner bits, one for the
// file's group the group bits, one for Everyone all three. What the bits
// cannot express (an entry for another account) fails with
// ERROR_NOT_SUPPORTED. Links are not followed.
#pragma once

#include "platform/win32/Security.h"
#include "platform/win32/Win32Types.h"

#define ERROR_NOT_ALL_ASSIGNED 1300
#define ERROR_INVALID_OWNER 1307
#define ERROR_NO_SUCH_PRIVILEGE 1313
#define ERROR_PRIVILEGE_NOT_HELD 1314
#define ERROR_NONE_MAPPED 1332
#define ERROR_INVALID_ACL 1336
#define ERROR_INVALID_SID 1337
#define ERROR_INVALID_SECURITY_DESCR 1338
#define ERROR_ALLOTTED_SPACE_EXCEEDED 1344

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
typedef LUID* PLUID;

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[1];
};
typedef TOKEN_PRIVILEGES* PTOKEN_PRIVILEGES;

#define SE_PRIVILEGE_ENABLED_BY_DEFAULT 0x00000001
#define SE_PRIVILEGE_ENABLED 0x00000002

#define SE_TAKE_OWNERSHIP_NAME "SeTakeOwnershipPrivilege"
#define SE_BACKUP_NAME "SeBackupPrivilege"
#define SE_RESTORE_NAME "SeRestorePrivilege"

// systemName must be null (the local system).
BOOL LookupPrivilegeValue(LPCSTR systemName, LPCSTR name, PLUID luid);
// previousState (optional) receives the entries whose state changed, with
// their former attributes.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disableAllPrivileges, PTOKEN_PRIVILEGES newState, DWORD bufferLength,
                           PTOKEN_PRIVILEGES previousState, LPDWORD returnLength);

enum SID_NAME_USE { SidTypeUser = 1, SidTypeGroup = 2, SidTypeWellKnownGroup = 5 };
typedef SID_NAME_USE* PSID_NAME_USE;

// Host users give S-1-22-1-uid (domain "Unix User"), host groups
// S-1-22-2-gid ("Unix Group"), "Everyone" S-1-1-0. Too small a buffer fails
// with ERROR_INSUFFICIENT_BUFFER and the sizes needed.
BOOL LookupAccountName(LPCSTR systemName, LPCSTR accountName, PSID sid, LPDWORD sidLength, LPSTR domainName,
                       LPDWORD domainLength, PSID_NAME_USE use);

struct ACL {
    BYTE AclRevision;
    BYTE Sbz1;
    WORD AclSize;
    WORD AceCount;
    WORD Sbz2;
};
typedef ACL* PACL;

struct ACE_HEADER {
    BYTE AceType;
    BYTE AceFlags;
    WORD AceSize;
};

struct ACCESS_ALLOWED_ACE {
    ACE_HEADER Header;
    DWORD Mask;
    DWORD SidStart;
};

#define ACL_REVISION 2
#define ACCESS_ALLOWED_ACE_TYPE 0

BOOL InitializeAcl(PACL acl, DWORD aclLength, DWORD aclRevision);
BOOL AddAccessAllowedAce(PACL acl, DWORD aceRevision, DWORD accessMask, PSID sid);

struct SECURITY_DESCRIPTOR {
    BYTE Revision;
    BYTE Sbz1;
    WORD Control;
    PSID Owner;
    PSID Group;
    PACL Sacl;
    PACL Dacl;
};
typedef void* PSECURITY_DESCRIPTOR;

#define SECURITY_DESCRIPTOR_REVISION 1
#define SECURITY_DESCRIPTOR_MIN_LENGTH sizeof(SECURITY_DESCRIPTOR)
#define SE_OWNER_DEFAULTED 0x0001
#define SE_DACL_PRESENT 0x0004
#define SE_DACL_DEFAULTED 0x0008

typedef DWORD SECURITY_INFORMATION;
#define OWNER_SECURITY_INFORMATION 0x00000001
#define GROUP_SECURITY_INFORMATION 0x00000002
#define DACL_SECURITY_INFORMATION 0x00000004

#define FILE_READ_DATA 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_EXECUTE 0x0020
#define FILE_ALL_ACCESS 0x001F01FF

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision);
BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL ownerDefaulted);
BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted);
BOOL SetFileSecurity(LPCSTR fileName, SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor);
