// Any bytes as a recovered address book: every layout's walk, the data
// length the recogniser asks for, and the export text. Nothing may fault or
// hang, and every value ends inside its field.
#include "core/DiskVolume.h"
#include "engine/EntryReader.h"
#include "fuzz/InputVolume.h"
#include "mail/stores/AddressBookReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <size_t N> void CheckField(const char (&field)[N])
{
    if (!memchr(field, 0, N))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CInputVolume volume(data, size);
    volume.m_sectorSize = 512;
    volume.m_clusterSize = 512;
    volume.m_sectorsPerCluster = 1;
    volume.m_totalSectors = volume.m_deviceSectors = volume.m_clusterCount = (size + 511) / 512;
    CEntryReader reader(&volume);
    if (!reader.OpenAtCluster(size, 0, 0))
        return 0;
    reader.m_clip = TRUE;
    CAddressBookReader::DetectKind(&reader, "address.txt");
    for (int kind : {ADDRESS_BOOK_WAB, ADDRESS_BOOK_NA2, ADDRESS_BOOK_TEXT}) {
        CAddressBookReader book;
        book.ReadAddresses(&reader, kind);
        if (book.Records().size() > CAddressBookReader::kRecordLimit || book.Records().size() > size)
            std::abort();
        for (const AddressRecord& r : book.Records()) {
            CheckField(r.name);
            CheckField(r.email);
            CheckField(r.phoneA);
            CheckField(r.phoneB);
        }
        const std::string csv = AddressBookCsvText(book.Records());
        if (csv.size() > book.Records().size() * (2 * 640 + 8))
            std::abort();
    }
    int complete = 0;
    const DWORD length = GetWabDataLength(&reader, &complete);
    if (!complete && length)
        std::abort();
    return 0;
}
