// docprobe text and wordinfo: the Word text converter over a host file.
#include "doctext/WordTextConverter.h"
#include "platform/win32/CodePage.h"

#include <cstdio>
#include <string>

int WordTextCommand(CRecoveredFile* file)
{
    CWordTextConverter converter;
    if (!converter.Open(file)) {
        fprintf(stderr, "docprobe: not a Word document this reader opens\n");
        return 1;
    }
    CString text;
    converter.Convert(text);
    std::string utf8 = AnsiToUtf8(std::string_view(text.GetString(), (size_t)text.GetLength()));
    fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}

int WordInfoCommand(CRecoveredFile* file)
{
    CWordTextConverter converter;
    if (!converter.Open(file)) {
        fprintf(stderr, "docprobe: not a Word document this reader opens\n");
        return 1;
    }
    const CWordDocument* d = converter.Document();
    static const char* const kinds[] = {"Word for DOS", "Word for Windows 1.x", "Word for Windows 2.x", "",
                                        "Word 4 for the Macintosh", "Word 5 for the Macintosh", "Word 6",
                                        "Word 95", "Word 97-2003"};
    int v = converter.GetVersion();
    printf("version %d %s\n", v, v >= 0 && v <= 8 ? kinds[v] : "?");
    static const char* const parts[] = {"main", "footnotes", "headers", "macros", "annotations", "endnotes",
                                        "textboxes", "headertextboxes"};
    for (int i = 0; i < WORD_PART_COUNT; ++i)
        printf("%s %u\n", parts[i], d->PartLength(i));
    const WordSummary& s = d->Summary();
    printf("title %s\nsubject %s\nauthor %s\napplication %s\nmanager %s\norganisation %s\n", s.title.c_str(),
           s.subject.c_str(), s.author.c_str(), s.application.c_str(), s.manager.c_str(), s.organisation.c_str());
    printf("created %s\nlastsaved %s\n", DateText(s.created).c_str(), DateText(s.lastSaved).c_str());
    printf("language %d %s\n", s.language, LanguageLocale(s.language).c_str());
    printf("tabwidth %d\n", d->DefaultTabWidth());
    return 0;
}
