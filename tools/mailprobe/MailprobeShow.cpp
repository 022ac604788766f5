// mailprobe show FILE INDEX|all [--full]: what the e-mail screen hands the
// message viewer for a row of the all-messages list (the preview's texts
// without --full). Per message, the header texts in UTF-8, one a line:
//   row, from, to, cc, date, subject, size
// then the two texts, each as a line "display BYTES" or "raw BYTES" followed
// by exactly those bytes as the viewer gets them (code page 932) and a line
// end, then "attachments N" and one line per slot:
//   name<TAB>start<TAB>length<TAB>encoding
// A row the screen does not show prints "row N refused". Exit 1 when the
// file is no mail store, 2 on a bad command line.
#include "mail/recovery/EmailRecoverUI.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MailprobeScreen.h"
#include "MailprobeSources.h"

namespace {

void PrintBlock(const char* label, const CString& text)
{
    printf("%s %d\n", label, text.GetLength());
    fwrite(text.GetString(), 1, (size_t)text.GetLength(), stdout);
    fputc('\n', stdout);
}

void PrintShown(CEmailRecoverUI& screen, int row)
{
    const CMessageViewDlg& viewer = screen.m_viewer;
    printf("row\t%d\nfrom\t%s\nto\t%s\ncc\t%s\ndate\t%s\nsubject\t%s\nsize\t%u\n", row, Field(viewer.m_from.GetString()).c_str(),
           Field(viewer.m_to.GetString()).c_str(), Field(viewer.m_cc.GetString()).c_str(), Field(viewer.m_date.GetString()).c_str(),
           Field(viewer.m_subject.GetString()).c_str(), (unsigned)viewer.m_size);
    PrintBlock("display", viewer.m_bodyText);
    PrintBlock("raw", viewer.m_originalText);
    const int count = std::clamp(viewer.m_attachmentCount, 0, kMimeAttachmentSlots);
    printf("attachments %d\n", count);
    for (int i = 0; i < count; ++i) {
        const MimeAttachmentSlot& slot = viewer.m_attachments[i];
        printf("%s\t%u\t%u\t%u\n", Field(std::string(slot.name, strnlen(slot.name, sizeof slot.name)).c_str()).c_str(),
               (unsigned)slot.start, (unsigned)slot.length, (unsigned)slot.encoding);
    }
}

} // namespace

int ShowCommand(int argc, char** argv)
{
    if (argc < 4 || argc > 5 || (argc == 5 && strcmp(argv[4], "--full") != 0))
        return 2;
    const bool all = strcmp(argv[3], "all") == 0;
    char* end = nullptr;
    const long wanted = all ? 0 : strtol(argv[3], &end, 10);
    if (!all && (end == argv[3] || *end || wanted < 0))
        return 2;
    const int full = argc == 5 ? 1 : 0;
    return RunOnMailScreen(
        argv[2], true,
        [&](ProbeHost& screen, CCorvessaDoc&, CMailResultModel&) {
            // A host opens a personal-folder store again once its scan ended.
            if (screen.storeType == MAIL_STORE_PST && !screen.pst.isOpen)
                screen.OpenPst(nullptr);
            const int rows = (int)screen.m_list.Rows().size();
            const int first = all ? 0 : (int)std::min<long>(wanted, rows);
            const int last = all ? rows - 1 : first;
            for (int row = first; row <= last; ++row) {
                if (screen.ShowMessage(row, full, 0) == 1)
                    PrintShown(screen, row);
                else
                    printf("row %d refused\n", row);
            }
            return 0;
        });
}
