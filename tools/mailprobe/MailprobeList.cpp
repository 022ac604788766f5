// mailprobe list FILE: the host file opened as the e-mail screen's mail
// source (a disk-image source whose whole data is the current record, as
// the document pages open single files), the screen's open and the store
// scan run as a host runs them. Prints, in UTF-8, one line per message
// record:
//   index<TAB>live|deleted<TAB>size<TAB>position<TAB>attachments<TAB>date
//        <TAB>sender<TAB>subject
// then the folder tree, one item a line, indented two spaces a level.
// Exit 1 when the file is no mail store (the screen's message goes to
// standard error).
#include "tools/mailprobe/MailprobeScreen.h"

#include "mail/stores/MailResultModel.h"

int ListCommand(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    return RunOnMailScreen(argv[2], true, [](ProbeHost& screen, CCorvessaDoc&, CMailResultModel& model) {
        PrintMessageLines(model);
        PrintTree(screen.m_tree, TVI_ROOT, 0);
        return 0;
    });
}
