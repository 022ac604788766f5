// Pieces of arcprobe shared by its commands.
#pragma once

#include <string>

class CEntryReader;
class CRecoveredFile;
class CStreamIO;

// The Windows path of a host file or folder; empty when it does not exist.
std::string ArcprobeDrivePath(const std::string& host);

// The record ID of the disk image SOURCE (a host path), opened as the
// recovery opens it; null with a message on stderr. It stays open until the
// program ends.
CRecoveredFile* OpenSourceRecord(const std::string& source, const char* id);
// A new stream over the record, as the Previewer reads it; null on failure.
CStreamIO* OpenRecordStream(CRecoveredFile* file);

// arcprobe repair: over a stream (an archive file) or a recovered file.
int RunRepair(CStreamIO* stream, CRecoveredFile* file, int argc, char** argv);

class CArchiveReader;
// A reader of the other archive kinds (LHA, ALZ) the stream holds, or null.
CArchiveReader* ArcprobeOtherReader(CStreamIO* stream);
// Whether the stream's first 512 bytes are a TAR header (the stream is left at 0).
bool IsTarStream(CStreamIO* stream);
// A new entry reader over the record ID of SOURCE as the carving scan reads
// a found file: not clipped to the record's size. Null with a message.
CEntryReader* OpenSourceEntryReader(const std::string& source, const char* id);
// arcprobe measure lha|gzip|tar|arj SOURCE ID: the length the carving
// measurer gives the record.
int RunMeasure(int argc, char** argv);
// arcprobe measure lha SOURCE ID: the size the LHA size scanner gives the record.
int RunMeasureLha(int argc, char** argv);
