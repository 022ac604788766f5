// mailprobe addressbook FILE | mailprobe addressbook SOURCE ID: the address
// book in a host file or in a record of a disk image (the id as fsprobe ls
// names it), read as the address-book dialog reads it; the layout's kind on
// standard error ("kind N"), the records on standard output exactly as the
// export writes them (code page 932).
#include "engine/CorvessaDoc.h"
#include "engine/EntryReader.h"
#include "engine/FileRecord.h"
#include "mail/stores/AddressBookReader.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "MailprobeSources.h"

namespace {

int Print(CEntryReader& reader, const char* name)
{
    const int kind = CAddressBookReader::DetectKind(&reader, name);
    fprintf(stderr, "kind %d\n", kind);
    if (kind == ADDRESS_BOOK_NONE)
        return 1;
    CAddressBookReader book;
    book.ReadAddresses(&reader, kind);
    const std::string text = AddressBookCsvText(book.Records());
    fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace

int AddressBookCommand(int argc, char** argv)
{
    static CCorvessaDoc* doc = new CCorvessaDoc();
    static CEntryReader reader(nullptr);
    if (argc == 3) {
        if (!OpenHostFileReader(*doc, argv[2], reader))
            return 1;
        // The file's own size bounds the text layout.
        reader.m_clip = TRUE;
        const char* slash = strrchr(argv[2], '/');
        return Print(reader, slash ? slash + 1 : argv[2]);
    }
    if (argc == 4) {
        static CFileRecord record;
        if (!OpenRecordReader(*doc, argv[2], argv[3], record, reader))
            return 1;
        return Print(reader, record.GetName());
    }
    fprintf(stderr, "usage: mailprobe addressbook FILE | mailprobe addressbook SOURCE ID\n");
    return 2;
}
