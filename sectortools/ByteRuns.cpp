/*
 * Pulls the text runs out of a byte source in one pass, storing them or only counting them. Both
 * modes take the same steps, so a counting call gives the size a filling call over the same bytes
 * needs. Two flags carry the state: one stops a second line end in a row, the other asks for the
 * look-ahead that decides whether a run is long enough.
 */
#include "sectortools/ByteRuns.h"

#include "core/ByteStream.h"
#include "core/KoreanText.h"

#include <climits>

namespace {

// The dialogs offer 1 to 10 and the callers pass the number minus 1.
const int kMaxMinRun = 9;

} // namespace

int CollectByteRuns(ByteStream& source, char* buffer, int countOnly, int minRun, ByteRunKind kind,
                    const std::function<bool()>& cancelled)
{
    if (minRun < 0)
        minRun = 0;
    if (minRun > kMaxMinRun)
        minRun = kMaxMinRun;
    char* out = countOnly ? nullptr : buffer;
    long long count = 0;
    auto put = [&](char c) {
        if (out && count < INT_MAX)
            out[count] = c;
        ++count;
    };
    bool lastWasBreak = false;
    bool atRunStart = true;
    try {
        for (;;) {
            if (cancelled && cancelled())
                return 0;
            const BYTE ch = source.ReadByte();
            if (atRunStart) {
                if (ch == ' ' || ch == '\t')
                    continue;
                BYTE ahead[kMaxMinRun];
                int read = 0;
                bool control = false;
                // With minRun 2, "ab", 0, "cdef" reads a, then b and 0: all three are dropped
                // without a line end. Then c sees d and e, which go back in reverse so that they
                // are read again in order. A source that ends in here loses its short tail.
                while (read < minRun && !control) {
                    ahead[read] = source.ReadByte();
                    control = IsControlByte(ahead[read]);
                    ++read;
                }
                if (control)
                    continue;
                for (int i = read - 1; i >= 0; --i)
                    source.UngetByte(ahead[i]);
            }
            if (IsControlByte(ch)) {
                if (!lastWasBreak) {
                    put('\r');
                    put('\n');
                }
                lastWasBreak = true;
                atRunStart = true;
                continue;
            }
            if (kind == BYTE_RUNS_ASCII && (ch < 32 || ch > 128))
                continue;
            put((char)ch);
            lastWasBreak = false;
            atRunStart = false;
        }
    } catch (int) {
        // The end of the source.
    }
    return count > INT_MAX ? INT_MAX : (int)count;
}
