// fsprobe on UNIX-family volumes: ids "ino:<n>", the info lines, and
// fsprobe inode SOURCE N. (tools/fsprobe/FsprobeUnix.cpp)
#pragma once

#include "engine/FileRecord.h"

#include <string>

class CDiskVolume;

bool IsUnixVolume(const CDiskVolume& volume);
std::string UnixIdText(const CFileRecord& record);
// The record of the inode an id names (a file, a folder or a symbolic link).
bool FindUnixRecordById(CDiskVolume& volume, const char* id, CFileRecord& out);
// True for a symbolic link, with its target; control characters and
// backslashes written as \xHH and \\.
bool ReadUnixLinkTarget(CDiskVolume& volume, const CFileRecord& record, std::string& target);
// The file system's own lines of fsprobe info.
void PrintUnixInfo(const CDiskVolume& volume);
// Why the source opened with no file system, if a UNIX mount refused it.
void PrintUnixRefusal();
int RunInode(CDiskVolume& volume, const char* number);
