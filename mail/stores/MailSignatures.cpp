#include "mail/stores/MailSignatures.h"

#include <cstring>

namespace {
const char kEudoraSeparator[] = "From ???@??? ";
const char kNetscapeSeparator[] = "From - ";
const char kNetscapeAddressSeparator[] = "From ????@???? ";

bool At(const BYTE* buffer, size_t offset, const char* text)
{
    return buffer && memcmp(buffer + offset, text, strlen(text)) == 0;
}

bool AtBytes(const BYTE* buffer, const BYTE* bytes, size_t n)
{
    return buffer && memcmp(buffer, bytes, n) == 0;
}

// Bytes of the sender an mbox separator line may have.
constexpr size_t kMboxSenderBytes = 40;

// "From SENDER DAY...": the mbox separator with any sender ("-",
// "MAILER-DAEMON", an address), the sender without blanks, then the
// asctime date's day name. Reads at most length bytes and stops at a zero.
bool IsMboxFromLine(const BYTE* line, size_t length)
{
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    if (!line || length < 5 || memcmp(line, "From ", 5) != 0)
        return false;
    size_t i = 5;
    while (i < length && i - 5 <= kMboxSenderBytes && line[i] > ' ')
        ++i;
    if (i == 5 || i >= length || line[i] != ' ')
        return false;
    // Eudora's own separator is told apart by its own test.
    if (i - 5 == 7 && memcmp(line + 5, "???@???", 7) == 0)
        return false;
    while (i < length && line[i] == ' ')
        ++i;
    if (i + 3 > length)
        return false;
    for (const char* day : kDays)
        if (memcmp(line + i, day, 3) == 0)
            return true;
    return false;
}
}

int IsPstSignature(const BYTE* buffer)
{
    return At(buffer, 0, "!BDN") ? 1 : 0;
}

int IsDbxSignature(const BYTE* header)
{
    static const BYTE kSignature[4] = {0xCF, 0xAD, 0x12, 0xFE};
    return AtBytes(header, kSignature, sizeof kSignature) ? 1 : 0;
}

int IsOe4MailboxSignature(const BYTE* header)
{
    return At(header, 0, "JMF6") ? 1 : 0;
}

int HasAlMailSignature(const BYTE* buffer)
{
    return At(buffer, 0, "X-ALMail-Status:") ? 1 : 0;
}

int IsEudoraMailboxStart(const BYTE* buffer)
{
    return At(buffer, 0, kEudoraSeparator) || At(buffer, 1, kEudoraSeparator) ? 1 : 0;
}

int IsNetscapeMailboxStart(const BYTE* buffer)
{
    if (!buffer)
        return 0;
    const size_t head = 5 + kMboxSenderBytes + 2 + 3;
    return At(buffer, 0, kNetscapeSeparator) || At(buffer, 0, "\r\nFrom - ") ||
                   At(buffer, 0, kNetscapeAddressSeparator) || IsMboxFromLine(buffer, head) ||
                   (buffer[0] == '\n' && IsMboxFromLine(buffer + 1, head))
               ? 1
               : 0;
}

int IsNetscapeSeparatorLine(const BYTE* line, size_t length)
{
    if (!line)
        return 0;
    if (length >= strlen(kNetscapeSeparator) && At(line, 0, kNetscapeSeparator))
        return 1;
    if (IsMboxFromLine(line, length))
        return 1;
    return length >= 1 + strlen(kNetscapeAddressSeparator) && At(line, 1, kNetscapeAddressSeparator) ? 1 : 0;
}

int IsAddressBookKind8Header(const BYTE* header)
{
    static const BYTE kHeader[4] = {0x00, 0x0F, 0x42, 0x49};
    return AtBytes(header, kHeader, sizeof kHeader) ? 1 : 0;
}

int IsWabSignature(const BYTE* header)
{
    static const BYTE kSignature[7] = {0x9C, 0xCB, 0xCB, 0x8D, 0x13, 0x75, 0xD2};
    return AtBytes(header, kSignature, sizeof kSignature) ? 1 : 0;
}

int IsAliasRecordStart(const BYTE* buffer)
{
    return At(buffer, 0, "alias\x14") ? 1 : 0;
}

int DetectAddressBookKind(const BYTE* header)
{
    if (IsWabSignature(header))
        return 6;
    return IsAddressBookKind8Header(header) ? 8 : 0;
}

const char* EudoraSeparatorText()
{
    return kEudoraSeparator;
}
