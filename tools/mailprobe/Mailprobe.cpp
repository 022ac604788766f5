// mailprobe words TEXT: the decoded header text.
// mailprobe render [--html-to-text] [--store N] [--attachments-only] FILE:
// the rendered body, then one line per attachment slot:
// name<TAB>start<TAB>length<TAB>encoding.
// mailprobe decode FILE START LENGTH ENCODING: the bytes of a range of FILE
// decoded as attachment saving decodes them (ENCODING: base64,
// quoted-printable, uuencode, binhex or the kind 0-4).
// mailprobe scan: see MailprobeScan.cpp.
// mailprobe pst: see MailprobePst.cpp.
// mailprobe addressbook: see MailprobeAddressBook.cpp.
// mailprobe make-pst: see MailprobeTestStore.cpp.
#include "mail/mime/AttachmentDecoding.h"
#include "mail/mime/BinHexDecoder.h"
#include "mail/mime/MimeDecoder.h"
#include "mail/mime/MimeRenderer.h"
#include "mail/mime/UuDecoder.h"

#include "platform/win32/CodePage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int ScanCommand(int argc, char** argv);
int AlMailCommand(int argc, char** argv);
int PstCommand(int argc, char** argv);
int AddressBookCommand(int argc, char** argv);
int ListCommand(int argc, char** argv);
int PagesCommand(int argc, char** argv);
int ShowCommand(int argc, char** argv);
int EifSaveCommand(int argc, char** argv);
int AttachmentsCommand(int argc, char** argv);
int RecoverCommand(int argc, char** argv);
int EifLoadCommand(int argc, char** argv);
int MakePstCommand(int argc, char** argv);

namespace {

int Usage()
{
    fprintf(stderr, "usage: mailprobe words TEXT\n"
                    "       mailprobe render [--html-to-text] [--store N] [--attachments-only] FILE\n"
                    "       mailprobe decode FILE START LENGTH ENCODING\n"
                    "       mailprobe scan FILE [--carved] [--raw] [--steps] | mailprobe scan SOURCE ID [--raw] [--steps]\n"
                    "       mailprobe almail SOURCE\n"
                    "       mailprobe addressbook FILE | mailprobe addressbook SOURCE ID\n"
                    "       mailprobe list FILE\n"
                    "       mailprobe pages FILE [CANCEL-MS]\n"
                    "       mailprobe show FILE INDEX|all [--full]\n"
                    "       mailprobe eif-save FILE OUT | mailprobe eif-load FILE EIF\n"
                    "       mailprobe attachments FILE INDEX DEST\n"
                    "       mailprobe recover FILE DEST INDEX...\n"
                    "       mailprobe make-pst 14|23 OUT [MESSAGES]\n"
                    "       mailprobe pst FILE|SOURCE ID [--deleted] [--load] [--attachment NODE N OUT]\n");
    return 2;
}

int Words(const char* text)
{
    std::string ansi = Utf8ToAnsi(text);
    std::vector<char> out(ansi.size() * 3 + 16);
    CMimeDecoder d;
    int ok = d.DecodeEncodedWords(ansi.c_str(), out.data(), (int)out.size());
    printf("%s\n", AnsiToUtf8(out.data()).c_str());
    return ok ? 0 : 1;
}

int EncodingKind(const std::string& name)
{
    if (name.size() == 1 && name[0] >= '0' && name[0] <= '4')
        return name[0] - '0';
    CMimeDecoder d;
    return d.GetTransferEncodingKind(name.c_str());
}

int Decode(const char* path, const char* startText, const char* lengthText, const char* encoding)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "mailprobe: cannot read %s\n", path);
        return 1;
    }
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long long start = atoll(startText), length = atoll(lengthText);
    if (start < 0 || length < 0 || start > (long long)file.size() || length > (long long)file.size() - start) {
        fprintf(stderr, "mailprobe: the range is outside the file\n");
        return 1;
    }
    std::string text = file.substr((size_t)start, (size_t)length);
    std::string out;
    CMimeDecoder d;
    switch (DecodeAttachmentText(text.data(), (int)text.size(), EncodingKind(encoding), d, out)) {
    case ATTACHMENT_STOPPED:
        return 1;
    case ATTACHMENT_UNDECODABLE:
        fprintf(stderr, "mailprobe: the BinHex text does not decode\n");
        return 1;
    default:
        break;
    }
    fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

int Render(int argc, char** argv)
{
    int html = 0, store = 0, only = 0;
    const char* path = nullptr;
    for (int i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "--html-to-text") == 0)
            html = 1;
        else if (strcmp(argv[i], "--attachments-only") == 0)
            only = 1;
        else if (strcmp(argv[i], "--store") == 0 && i + 1 < argc)
            store = atoi(argv[++i]);
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            return Usage();
    }
    if (!path)
        return Usage();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "mailprobe: cannot read %s\n", path);
        return 1;
    }
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() > 0x3FFFFFFF) {
        fprintf(stderr, "mailprobe: %s is too large for one message\n", path);
        return 1;
    }
    CString message(file);
    CMimeRenderer r(message, message.GetLength(), html, store, 1, only);
    std::string body = AnsiToUtf8(r.GetBody());
    fwrite(body.data(), 1, body.size(), stdout);
    if (!body.empty() && body.back() != '\n')
        fputc('\n', stdout);
    for (int i = 0; i < r.m_attachmentCount; ++i) {
        const MimeAttachmentSlot& slot = r.m_attachments[i];
        printf("%s\t%u\t%u\t%u\n", AnsiToUtf8(slot.name).c_str(), (unsigned)slot.start, (unsigned)slot.length,
               (unsigned)slot.encoding);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && strcmp(argv[1], "words") == 0)
        return Words(argv[2]);
    if (argc >= 2 && strcmp(argv[1], "almail") == 0)
        return AlMailCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "pst") == 0)
        return PstCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "addressbook") == 0)
        return AddressBookCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "scan") == 0)
        return ScanCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "pages") == 0)
        return PagesCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "list") == 0)
        return ListCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "show") == 0)
        return ShowCommand(argc, argv);
    if (argc >= 4 && strcmp(argv[1], "make-pst") == 0)
        return MakePstCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "recover") == 0)
        return RecoverCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "attachments") == 0)
        return AttachmentsCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "eif-save") == 0)
        return EifSaveCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "eif-load") == 0)
        return EifLoadCommand(argc, argv);
    if (argc >= 3 && strcmp(argv[1], "render") == 0)
        return Render(argc, argv);
    if (argc >= 6 && strcmp(argv[1], "decode") == 0)
        return Decode(argv[2], argv[3], argv[4], argv[5]);
    return Usage();
}
