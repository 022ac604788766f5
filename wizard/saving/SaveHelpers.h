// Shared steps of the savers: where a file goes when one of that name
// exists (asking the overwrite question), writing a buffer with progress and
// cancel, the message for a failed save, and the date and time texts of the
// overwrite question.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

class IPstAttachmentList;

#include <cstddef>

class CTextProgressCtrl;
class CWnd;

// Messages.
#define IDS_SAVE_CANNOT_CREATE 51221      // " %sを作成できません。"
#define IDS_SAVE_CANNOT_MAKE 51224        // "%sを作れません。"
#define IDS_SAVE_DRIVE_FULL 37335         // drive %c cannot take more
#define IDS_SAVE_WRITE_PROTECTED 51238
#define IDS_SAVE_CANNOT_ACCESS 51246      // "%sにｱｸｾｽできません。"
#define IDS_SAVE_READ_ONLY_MEDIUM 51839   // "%c ﾄﾞﾗｲﾌﾞは書き込みできないﾒﾃﾞｨｱです。..."
#define IDS_OVERWRITE_FILE_QUESTION 51282 // "このﾌｫﾙﾀﾞには既に '%s' ﾌｧｲﾙが存在します。"
#define IDS_OVERWRITE_FILE_INFO 51283     // "ｻｲｽﾞ : %s\n更新日時 : %s、%s"
#define IDS_OVERWRITE_FOLDER_QUESTION 51284

// Kinds of ReportSaveError besides the last system error.
#define SAVE_ERROR_CANNOT_CREATE 0 // 51221 with the path
#define SAVE_ERROR_DRIVE 5         // 37335 with the drive letter
#define SAVE_ERROR_SILENT 10       // nothing shown

// Texts of FileTimeToDateText and FileTimeToTimeText hold this many bytes.
constexpr size_t kSaveDateTextSize = 40;

// Asks whether the file at path (shown as name) may be overwritten by a new
// one of size bytes written now. 1 with the dialog's answer (6, 7, 1078 or
// 2) and do-not-ask flag in the out-parameters; 0 after message 51246 when
// the existing file cannot be examined (no question then).
int AskOverwriteExistingFile(const char* path, const char* name, int size, int* doNotAsk, int* answer);

// Decides where a file of that name and size goes: 1 when the caller may
// write to path (renamed for Save as; an existing file was deleted for
// Yes), 0 to skip it (answer No) or stop (answer Cancel), or when no free
// name was found or the existing file could not be examined. With
// *doNotAsk set the kept *answer decides without asking.
int PrepareSaveTarget(CString& path, const char* name, int size, int* doNotAsk, int* answer);
// The same on a path buffer of pathSize bytes; a new name that does not fit gives 0.
int PrepareSaveTarget(char* path, size_t pathSize, const char* name, int size, int* doNotAsk, int* answer);

// Creates path and writes size bytes in pieces of 4,096, passing one window
// message on between pieces (messageWindow's dialog keys work) and moving
// fileProgress to the percentage written and overallProgress to
// weight x written / size x 100 / total. 1 when everything was written; 0
// when the file could not be made or written (the message was shown) or
// *cancelFlag became 1. A file not written whole is deleted.
int WriteBufferToFile(const char* path, const BYTE* data, int size, int total, int weight,
                      CTextProgressCtrl* fileProgress, CTextProgressCtrl* overallProgress, CWnd* messageWindow,
                      int* cancelFlag);

// The sizes of a PST message's attachments that can be saved (those not
// unusable), summed from the first; 0 without a list.
ULONGLONG SumUsableAttachmentSizes(IPstAttachmentList* attachments);

// Shows the message for a failed save of path (see the kinds above; other
// kinds by the last system error) and returns 0; 1 without a message when
// the system reports no error.
int ReportSaveError(const char* path, int kind);

// The time's calendar fields as they are (no time-zone change) in the
// system locale's long date, or its time format without user overrides.
// text holds kSaveDateTextSize bytes; FALSE (empty text) for a time that
// cannot be converted.
BOOL FileTimeToDateText(const FILETIME* time, char* text);
BOOL FileTimeToTimeText(const FILETIME* time, char* text);
