// Any bytes as an AL-Mail message file: the preview and whole reads, the
// header values, the line reader and the text measure. Nothing may fault
// or hang, no value is longer than its limit, and the measure never counts
// more than the data.
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/AlMailReader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CAlMailReader parser((CWnd*)nullptr, nullptr, 0);
    parser.ParseAlMailHeader(text.c_str());
    if (parser.GetFrom().GetLength() > (int)ALMAIL_VALUE_LIMIT ||
        parser.GetSubject().GetLength() > (int)ALMAIL_VALUE_LIMIT ||
        parser.GetDate().GetLength() > (int)ALMAIL_VALUE_LIMIT)
        std::abort();

    CEndedInputVolume volume(data, size);
    CCorvessaDoc doc;
    doc.m_volume = &volume;
    CEntryReader reader(&volume);
    if (reader.OpenAtCluster(size, 0, 0)) {
        CAlMailReader message(&reader, &doc, (DWORD)size);
        message.IsAlMailMessage();
        if (message.ReadData(1) == 1)
            message.ParseAlMailHeader(message.GetData());
        if (message.MeasureText() > size)
            std::abort();
        CAlMailReader whole(&reader, &doc, (DWORD)size);
        if (whole.ReadAll() == 1)
            whole.ParseAlMailHeader(whole.GetData());
        CAlMailReader lying(&reader, &doc, (DWORD)size + 4096);
        if (lying.ReadData(0) != 0)
            std::abort();
    }
    doc.m_volume = nullptr;
    return 0;
}
