#include "mail/stores/MailStoreDetect.h"

#include "engine/EntryReader.h"
#include "filetypes/BmfFileType.h"
#include "filetypes/EmlFileType.h"
#include "filetypes/FileTypeBase.h"
#include "mail/stores/MailSignatures.h"

int DetectMailStoreType(CEntryReader* reader, int inputType)
{
    if (inputType == 7 || inputType == 8 || inputType == 9)
        return MAIL_STORE_AL_MAIL_FOLDER;
    if (!reader)
        return MAIL_STORE_UNKNOWN;
    // The recognisers below read a whole header; the first 255 bytes are
    // the file's, the rest zeros.
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    reader->Seek(0);
    if (reader->Read(header, 255) == 0)
        return MAIL_STORE_UNKNOWN;
    if (IsPstSignature(header))
        return MAIL_STORE_PST;
    if (IsEudoraMailboxStart(header))
        return MAIL_STORE_EUDORA;
    if (IsNetscapeMailboxStart(header))
        return MAIL_STORE_NETSCAPE;
    if (IsDbxSignature(header))
        return MAIL_STORE_DBX;
    if (IsOe4MailboxSignature(header))
        return MAIL_STORE_OE4;
    CBmfFileType bmf;
    CEmlFileType eml;
    DWORD size = 0;
    if (bmf.Match(nullptr, reader, 0, 0, header, &size, 0, nullptr))
        return MAIL_STORE_DOT_TERMINATED;
    if (eml.Match(nullptr, reader, 0, 0, header, &size, 0, nullptr))
        return MAIL_STORE_MESSAGE;
    return MAIL_STORE_UNKNOWN;
}

int DetectMailFileKind(CEntryReader& reader, int& kind)
{
    // 62 bytes of the file, zeros behind them.
    BYTE header[FILETYPE_HEADER_BYTES] = {};
    reader.Seek(0);
    if (reader.Read(header, 62) == 0)
        return 0;
    // Mail headers with a CR LF "." CR LF somewhere come first.
    CBmfFileType bmf;
    DWORD size = 0;
    if (bmf.Match(nullptr, &reader, 0, 0, header, &size, 0, nullptr)) {
        kind = MAIL_FILE_BECKY_MESSAGES;
        return 1;
    }
    struct Test {
        int (*test)(const BYTE*);
        int kind;
    };
    static const Test kTests[] = {
        {IsOe4MailboxSignature, MAIL_FILE_OE4_MAILBOX}, {IsDbxSignature, MAIL_FILE_DBX},
        {IsPstSignature, MAIL_FILE_PST},                {HasAlMailSignature, MAIL_FILE_AL_MAIL},
        {IsEudoraMailboxStart, MAIL_FILE_EUDORA_MAILBOX}, {IsNetscapeMailboxStart, MAIL_FILE_NETSCAPE_MAILBOX},
    };
    for (const Test& t : kTests) {
        if (t.test(header)) {
            kind = t.kind;
            return 1;
        }
    }
    return 0;
}
