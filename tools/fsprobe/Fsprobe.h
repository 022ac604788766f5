// Pieces of fsprobe shared by its commands.
#pragma once

#include "engine/FileRecord.h"
#include "engine/RecoveryEngine.h"

#include <string>
#include <vector>

class CCorvessaDoc;

// The record an ls id names ("<sector>:<slot>": the sector and slot of its
// 8.3 entry on the volume); false when the id names no usable entry.
bool FindRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out);
// The same record with its long name (FAT: found through the listing).
bool FindListedRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out);

// fsprobe cat SOURCE ID: the record's content on stdout, as the entry reader
// reads it; the number of zero-filled sectors, if any, on stderr. Returns the
// exit code. (tools/fsprobe/FsprobeCat.cpp)
int RunCat(CRecoveryEngine& engine, const char* id);

// fsprobe recover SOURCE DEST ID...: the recovery loop of the recover dialog
// on the records into DEST, one result line per record; the exit code.
// (tools/fsprobe/FsprobeRecover.cpp)
int RunRecover(CCorvessaDoc& document, const std::string& dest, const std::vector<std::string>& ids);

// fsprobe identify [-f FORMATS.CFL] FILE...: each file's type as the
// lost-data scan tells it, one line per file; the exit code.
// (tools/fsprobe/FsprobeIdentify.cpp)
int RunIdentify(const std::vector<std::string>& args);
// fsprobe find SOURCE ID HEX: every offset of the pattern in the record's
// content, one per line. (tools/fsprobe/FsprobeFind.cpp)
int RunFind(CRecoveryEngine& engine, const char* id, const char* hex);
// fsprobe free SOURCE: the free clusters' bytes on stdout. (FsprobeFree.cpp)
int RunFree(CRecoveryEngine& engine);
// fsprobe inflate FILE [OFFSET]: raw deflate data decoded to stdout; result
// code and input position on stderr. (FsprobeInflate.cpp)
int RunInflate(const char* path, const char* offset);
// fsprobe backup SOURCE FILE: one section written by the backup writer; the
// exit code. Entries listed from a backup file have the id
// "bup:<folder key>:<location>". (tools/fsprobe/FsprobeBackup.cpp)
int RunBackup(CCorvessaDoc& document, const std::string& target);
std::string BackupIdText(const CFileRecord& record);
bool FindBackupRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out);

// fsprobe log SOURCE [DAY]: the deletion-log import's day folders, or the
// files of one day; records of a day have the id "log:<day key>:<offset>".
// (tools/fsprobe/FsprobeLog.cpp)
int RunLog(CCorvessaDoc& document, const std::string& day);
bool FindLogRecordById(CRecoveryEngine& engine, const char* id, CFileRecord& out);

// The recovery loop of fsprobe recover over records already listed, labelled
// in order by labels; the exit code. (tools/fsprobe/FsprobeRecover.cpp)
class CFileRecordList;
int RecoverRecordList(CCorvessaDoc& document, const std::string& dest, CFileRecordList& list,
                      const std::vector<std::string>& labels);
// The formats of a .CFL (its Windows path; shown names it in messages)
// appended to the list: 1 whole; 0 damaged, the formats before the damage
// kept and the refused ones named on stderr; -1 not opened.
// (tools/fsprobe/FsprobeFormats.cpp)
class CCustomFormatList;
int LoadProbeFormats(CCustomFormatList& list, const std::string& path, const std::string& shown);
// A text field of a tab-separated line: tab, line feed, carriage return,
// other control characters and the backslash written as escapes.
std::string EscapeProbeField(const std::string& text);
// fsprobe carve [-f FORMATS.CFL] SOURCE [DEST]: the lost-data scan, one line
// per find; with DEST the finds recovered there. formats is the Windows path
// of the .CFL, empty for none. (tools/fsprobe/FsprobeCarve.cpp)
int RunCarve(CCorvessaDoc& document, const std::string& formats, const std::string& dest);

// fsprobe examine [-f] SOURCE [FIRST-LAST]: the cluster examination over the
// clusters (on NTFS the MFT records), one line per record added; -f (through
// SetExamineAddsFiles) hands other clusters to the file detection.
// (tools/fsprobe/FsprobeExamine.cpp)
void SetExamineAddsFiles();
int RunExamine(CCorvessaDoc& document, const std::string& range);

// fsprobe save SOURCE FIRST-LAST[,FIRST-LAST...] OUT [--hex]: the sector save
// into output (a Windows path); the exit code. (tools/fsprobe/FsprobeSave.cpp)
int RunSave(CCorvessaDoc& document, const std::string& ranges, const std::string& output, const std::string& option);

// fsprobe history SOURCE ID: the entries of an index file, one line each
// (kind, record position, location, two UTC times, file name, cache
// directory); the exit code. (tools/fsprobe/FsprobeHistory.cpp)
int RunHistory(CCorvessaDoc& document, const char* id);
// fsprobe msnlog SOURCE ID: a Messenger log's converted lines as the
// program shows them; the exit code. (tools/fsprobe/FsprobeHistory.cpp)
int RunMsnLog(CCorvessaDoc& document, const char* id);

// fsprobe scan [-w] records|inodes|walk|mail|indexdat SOURCE: a walk core of
// the lost-data scans with every question answered Yes, one line per find;
// -w runs the folder walk before the record scans. (FsprobeScan.cpp)
void SetScanWalkFirst();
int RunScan(CCorvessaDoc& document, const std::string& what);
// fsprobe scan clusters|signatures|mailstores|examine SOURCE [FIRST LAST]: a
// cluster scan core over the range, one line per find; -1 for another kind.
// (FsprobeClusterScan.cpp)
int RunClusterScan(CCorvessaDoc& document, const std::string& what, const std::vector<std::string>& range);
