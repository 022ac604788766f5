/*
 * Turns a cluster list into a chain in the in-memory FAT copies, and writes those copies to the
 * scanned source. These are separate calls: WriteFileChainList changes memory only, while
 * WriteBackFatTables asks, opens the source for writing, writes and ends the access, with a result
 * of its own for each point where it can stop. Both report to the user through message templates
 * that Fill completes.
 */
#include "sectortools/ui/FatWriteBack.h"

#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "platform/win32/ErrorText.h"
#include "platform/win32/LastError.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "sectortools/FatChainList.h"

#include <initializer_list>
#include <string>

namespace {
const UINT IDS_CHAIN_TWICE = 51318;
const UINT IDS_CHAIN_NOT_A_CLUSTER = 51992;
const UINT IDS_CHAIN_TOO_LONG = 51993;
const UINT IDS_CHAIN_NO_FAT = 51994;
const UINT IDS_FAT_WRITE_CONFIRM = 51990;
const UINT IDS_FAT_WRITE_DONE = 51991;
const UINT IDS_WRITE_REFUSED = 51762;
const UINT IDS_WRITE_FAILED = 51763;

// The text with each "%s" replaced by the next value.
std::string Fill(std::string text, std::initializer_list<std::string> values)
{
    // The search goes on behind each inserted value, so a "%s" inside a value stays as it is: "%s:
    // %s" with "a%s" and "b" gives "a%s: b". Values left over are dropped, and places left over
    // stay unfilled.
    size_t at = 0;
    for (const std::string& v : values) {
        at = text.find("%s", at);
        if (at == std::string::npos)
            break;
        text.replace(at, 2, v);
        at += v.size();
    }
    return text;
}
}

BOOL WriteFileChainList(CDiskVolume* volume, const DWORD* list, size_t count)
{
    if (!volume)
        return FALSE;
    size_t at = 0;
    // WriteChainList reports the entry it refused through at, counted from 0. The message for a
    // bad cluster shows at + 1, so a 0 as the second entry is named as position 2, value 0.
    switch (WriteChainList(*volume, list, count, &at)) {
    case FAT_CHAIN_LIST_OK:
        return TRUE;
    case FAT_CHAIN_LIST_TWICE:
        PromptMessage(IDS_CHAIN_TWICE, Fill(LoadStringText(IDS_CHAIN_TWICE), {std::to_string(list[at])}),
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    case FAT_CHAIN_LIST_NOT_A_CLUSTER:
        PromptMessage(IDS_CHAIN_NOT_A_CLUSTER,
                      Fill(LoadStringText(IDS_CHAIN_NOT_A_CLUSTER), {std::to_string(at + 1), std::to_string(list[at])}),
                      MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    case FAT_CHAIN_LIST_TOO_LONG:
        PromptMessageId(IDS_CHAIN_TOO_LONG, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    case FAT_CHAIN_LIST_NO_FAT:
        PromptMessageId(IDS_CHAIN_NO_FAT, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    // An empty list is refused without a message.
    case FAT_CHAIN_LIST_EMPTY:
        break;
    }
    return FALSE;
}

FatWriteBackResult WriteBackFatTables(CCorvessaDoc* doc)
{
    CDiskVolume* volume = doc ? doc->m_volume : nullptr;
    ULONGLONG first = 0;
    const ULONGLONG sectors = volume ? volume->GetFatAreaSectors(first) : 0;
    if (!volume || sectors == 0)
        return FAT_WRITE_BACK_NOTHING;
    CString source;
    doc->m_engine.GetSourcePath(source);
    // With first 32 and 100 sectors the range reads 32-131.
    const std::string question =
        Fill(LoadStringText(IDS_FAT_WRITE_CONFIRM),
             {(const char*)source, std::to_string(first) + "-" + std::to_string(first + sectors - 1)});
    // No is the default button, so a bare Enter writes nothing.
    if (PromptMessage(IDS_FAT_WRITE_CONFIRM, question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) != IDYES)
        return FAT_WRITE_BACK_DECLINED;
    UINT reason = 0;
    if (!volume->BeginSourceWrite(&reason)) {
        PromptMessage(IDS_WRITE_REFUSED, Fill(LoadStringText(IDS_WRITE_REFUSED), {LoadStringText(reason)}),
                      MB_OK | MB_ICONEXCLAMATION);
        return FAT_WRITE_BACK_REFUSED;
    }
    FatWriteOutcome outcome;
    volume->WriteAllocationTables(&outcome);
    // EndSourceWrite stands left of the && so that it runs even after a failed write and ends what
    // BeginSourceWrite began. Its own failure counts only if the write had not failed already, so
    // the earlier error is the one shown.
    if (!volume->EndSourceWrite() && !outcome.failed) {
        outcome.failed = true;
        outcome.failedSector = first + sectors - 1;
        outcome.error = GetLastError();
    }
    if (outcome.failed) {
        PromptMessage(IDS_WRITE_FAILED,
                      Fill(LoadStringText(IDS_WRITE_FAILED), {std::to_string(outcome.failedSector),
                                                              GetSystemErrorText(outcome.error),
                                                              std::to_string(outcome.written)}),
                      MB_OK | MB_ICONEXCLAMATION);
        return FAT_WRITE_BACK_FAILED;
    }
    PromptMessage(IDS_FAT_WRITE_DONE,
                  Fill(LoadStringText(IDS_FAT_WRITE_DONE), {(const char*)source, std::to_string(outcome.written)}),
                  MB_OK | MB_ICONINFORMATION);
    return FAT_WRITE_BACK_DONE;
}
