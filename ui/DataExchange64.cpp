/*
 * Moves unsigned 64-bit numbers between edit controls and variables and checks their range. The
 * exchange function comes first and the range check second, since the check looks at the value
 * just read.
 */
#include "ui/DataExchange64.h"

#include "engine/RecoveredFile.h"
#include "platform/win32/Prompt.h"
#include "platform/win32/StringTable.h"
#include "platform/winui/WinUser.h"

#include <string>

namespace {

// Empty text gives 0. A minus sign negates in unsigned arithmetic, so "-1" becomes
// 18446744073709551615, and the range check sees that large number.
ULONGLONG ParseDecimal(const char* text)
{
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    ULONGLONG value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + ULONGLONG(*text - '0');
    return negative ? ULONGLONG(0) - value : value;
}

// "%1" and "%2" of a message replaced by the two texts.
std::string FormatTwo(std::string text, const std::string& first, const std::string& second)
{
    std::string out;
    // One pass over the original text, so a "%1" or "%2" inside an inserted text is not replaced
    // again. Any other percent sign is copied as it stands.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
            out += text[i + 1] == '1' ? first : second;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

} // namespace

void DDX_TextInt64(CDataExchange* dx, int id, ULONGLONG& value)
{
    HWND control = dx->PrepareEditCtrl(id);
    if (dx->m_bSaveAndValidate) {
        char text[257] = {};
        ::GetWindowText(control, text, sizeof text);
        value = ParseDecimal(text);
    } else {
        ::SetWindowText(control, std::to_string(value).c_str());
    }
}

void DDV_MinMaxInt64(CDataExchange* dx, ULONGLONG value, ULONGLONG minValue, ULONGLONG maxValue)
{
    if (!dx->m_bSaveAndValidate || (value >= minValue && value <= maxValue))
        return;
    const std::string text =
        FormatTwo(LoadStringText(IDS_RANGE_INTEGER), std::to_string(minValue), std::to_string(maxValue));
    PromptMessage(IDS_RANGE_INTEGER, text, MB_OK | MB_ICONEXCLAMATION);
    // The message comes first because Fail ends the exchange.
    dx->Fail();
}

ULONGLONG GetReaderSize(const CRecoveredFile& file)
{
    const CEntryReader* reader = file.GetReader();
    return reader ? reader->GetSize() : 0;
}
