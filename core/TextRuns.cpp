// Stand-in until the sector tools' text-run extraction is built: it produces
// nothing and answers -1.
#include "core/TextRuns.h"

int ExtractTextRuns(ByteStream* source, char* buffer, CCheckedFile* file, int countOnly, int minRun,
                    const TextRunOptions& options)
{
    (void)source;
    (void)buffer;
    (void)file;
    (void)countOnly;
    (void)minRun;
    (void)options;
    return -1;
}
