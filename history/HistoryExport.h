// The history viewer's two export formats: "Url Text Format 1.0" (.ths, tab
// separated lines) and "Url Binary Format 1.0" (.bhs, tagged records).
#pragma once

#include "history/UrlCacheEntry.h"

#include <string>
#include <vector>

class CCheckedFile;
class CCorvessaDoc;

// An entry time as the program shows it; empty for a zero time.
std::string EntryTimeText(const FILETIME& t);

// The folder of the index file on the scanned source ("X:" and the
// engine's path of the folder holding the record); false when none.
bool GetIndexFolderPath(CCorvessaDoc& document, const CFileRecord* record, std::string& out);

// One entry; folder is the index file's folder text (empty: none). 1, or 0
// on the first failed write.
int WriteTextLine(UrlCacheEntry& entry, CCheckedFile& file, const std::string& folder);
int WriteBinaryRecord(const UrlCacheEntry& entry, CCheckedFile& file, const std::string& folder);

// The whole file for these entries, in order; folderOf gives each entry's
// folder text. false at the first failed write.
bool WriteHistoryText(CCheckedFile& file, std::vector<UrlCacheEntry>& entries,
                      std::string (*folderOf)(const UrlCacheEntry&, void*), void* context);
bool WriteHistoryBinary(CCheckedFile& file, const std::vector<UrlCacheEntry>& entries,
                        std::string (*folderOf)(const UrlCacheEntry&, void*), void* context);
