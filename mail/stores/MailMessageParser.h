// Header parsing of one raw message into a CMailMessageRecord.
#pragma once

#include "mail/stores/MailMessageRecord.h"

#include <string>

// 1 when the record was filled (a sender was found), 0 when the message is
// rejected. text holds length bytes; record has been zeroed by the caller.
// rendererOption is handed to the attachment pass (the document's).
int ParseMessageIntoRecord(int storeType, const char* text, int length, CMailMessageRecord* record,
                           int rendererOption = 1);

// "YYYY-MM-DD hh:mm:ss" into out (kMailDateSize bytes) when the text reads.
void ParseMailDate(const char* text, char* out);
// "Ddd, DD Mon YYYY hh:mm:ss"; 1 when out was written.
int ParseRfcDate(const char* text, char* out);
// "Ddd Mon DD hh:mm:ss YYYY"; 1 when out was written.
int ParseAscDate(const char* text, char* out);
// A leading double quote blanked, one in the last or next-to-last place cut.
std::string Unquote(std::string text);
