/*
 * Keeps the records decoded from Informix reserved pages in two tables, one for dbspaces and one
 * for chunks, where a record's number is its index. The store methods check a row, decode it with
 * the shared byteOrder and replace what stood under that number, so byteOrder must be set before
 * the first row arrives. Readers fetch a record by number or walk a table with its cursor, which
 * needs a rewind before a new walk. GetInformixRootInfo hands out one shared instance, so a new
 * load replaces the earlier one's records.
 */
#include "database/informix/InformixRootInfo.h"

#include <algorithm>
#include <cstring>

namespace {

// Lives for the whole run.
CInformixRootInfo* g_rootInfo = new CInformixRootInfo;



// At most n bytes of text up to a 0; trailing (with both, also leading) spaces removed.
void CopyName(char* out, const BYTE* text, int n, bool both)
{
    // out needs room for n + 1 bytes. The text need not end in a 0, since n also stops the search.
    int length = 0;
    while (length < n && text[length])
        ++length;
    int first = 0;
    if (both)
        while (first < length && text[first] == ' ')
            ++first;
    // Stopping at first makes a text of nothing but spaces come out empty.
    while (length > first && text[length - 1] == ' ')
        --length;
    std::memcpy(out, text + first, (size_t)(length - first));
    out[length - first] = 0;
}

} // namespace

CInformixRootInfo& GetInformixRootInfo()
{
    return *g_rootInfo;
}

// One slot more than the highest number lets a number serve as its own index; slot 0 stays empty
// because the store methods refuse it.
CInformixRootInfo::CInformixRootInfo() : m_dbspaces(INFORMIX_MAX_SPACES + 1), m_chunks(INFORMIX_MAX_SPACES + 1) {}

// Record pointers handed out earlier are invalid after this call.
void CInformixRootInfo::Clear()
{
    for (auto& d : m_dbspaces)
        d.reset();
    for (auto& c : m_chunks)
        c.reset();
    m_nextDbspace = m_nextChunk = -1;
    systablesPartition = syscolumnsPartition = 0;
    databases.clear();
    tblspaceExtents.clear();
    tblspaceExtentCount = 0;
    tblspacePageLimit = 0;
    droppedChunkPaths.clear();
}

bool CInformixRootInfo::StoreDbspace(int n, const BYTE* row, int rowSize, int layout)
{
    // The end of the last field read in each layout: 244 + 32 = 276, 153 + 33 = 186, 138 + 8 = 146
    // and 58 + 8 = 66.
    static const int kNeeded[] = {276, 186, 146, 66};
    if (n < 1 || n > INFORMIX_MAX_SPACES || !row || layout < INFORMIX_LAYOUT_A || layout > INFORMIX_LAYOUT_D ||
        rowSize < kNeeded[layout])
        return false;
    auto d = std::make_unique<InformixDbspace>();
    // This layout has four 2-byte values followed by two 4-byte ones; the others have six 4-byte
    // values.
    if (layout == INFORMIX_LAYOUT_D) {
        for (int i = 0; i < 4; ++i)
            d->values[i] = GetInformixWord(byteOrder, row + 2 * i);
        d->values[4] = GetInformixDword(byteOrder, row + 8);
        d->values[5] = GetInformixDword(byteOrder, row + 12);
    } else {
        for (int i = 0; i < 6; ++i)
            d->values[i] = GetInformixDword(byteOrder, row + 4 * i);
    }
    switch (layout) {
    case INFORMIX_LAYOUT_A:
        CopyName(d->name, row + 116, 128, false);
        CopyName(d->secondName, row + 244, 32, false);
        break;
    case INFORMIX_LAYOUT_B:
        // Copied without trimming. Each array is one byte longer than its copy, and that zeroed
        // byte ends the text.
        std::memcpy(d->name, row + 24, 129);
        std::memcpy(d->secondName, row + 153, 33);
        break;
    case INFORMIX_LAYOUT_C:
        CopyName(d->name, row + 120, 18, true);
        CopyName(d->secondName, row + 138, 8, true);
        break;
    default:
        CopyName(d->name, row + 40, 18, true);
        CopyName(d->secondName, row + 58, 8, true);
        break;
    }
    // A second row with the same number replaces the first and frees it.
    m_dbspaces[(size_t)n] = std::move(d);
    return true;
}

const InformixDbspace* CInformixRootInfo::GetDbspace(int n) const
{
    return n >= 1 && n <= INFORMIX_MAX_SPACES ? m_dbspaces[(size_t)n].get() : nullptr;
}

int CInformixRootInfo::CountDbspaces() const
{
    return (int)std::count_if(m_dbspaces.begin(), m_dbspaces.end(), [](const auto& d) { return d != nullptr; });
}

const InformixDbspace* CInformixRootInfo::NextDbspace()
{
    while (++m_nextDbspace <= INFORMIX_MAX_SPACES)
        if (m_dbspaces[(size_t)m_nextDbspace])
            return m_dbspaces[(size_t)m_nextDbspace].get();
    // Parks the cursor on the last number, so that further calls return null again instead of
    // counting on.
    m_nextDbspace = INFORMIX_MAX_SPACES;
    return nullptr;
}

// The comparison is case-sensitive, and the lowest number wins when two dbspaces share a name.
int CInformixRootInfo::FindDbspaceByName(const char* name) const
{
    for (int n = 1; name && n <= INFORMIX_MAX_SPACES; ++n)
        if (m_dbspaces[(size_t)n] && std::strcmp(m_dbspaces[(size_t)n]->name, name) == 0)
            return n;
    return 0;
}

bool CInformixRootInfo::StoreChunk(int n, const BYTE* row, int rowSize)
{
    if (n < 1 || n > INFORMIX_MAX_SPACES || !row || rowSize < 24)
        return false;
    auto c = std::make_unique<InformixChunk>();
    c->words[0] = GetInformixWord(byteOrder, row);
    c->words[1] = GetInformixWord(byteOrder, row + 2);
    for (int i = 0; i < 3; ++i)
        c->values[i] = GetInformixDword(byteOrder, row + 4 + 4 * i);
    for (int i = 0; i < 4; ++i)
        c->tailWords[i] = GetInformixWord(byteOrder, row + 16 + 2 * i);
    // The path ends at the first 0, after 256 bytes or at the end of the row, whichever comes
    // first. A row of just 24 bytes gives an empty path.
    int n256 = std::min(rowSize - 24, INFORMIX_CHUNK_PATH);
    int length = 0;
    while (length < n256 && row[24 + length])
        ++length;
    std::memcpy(c->path, row + 24, (size_t)length);
    c->path[length] = 0;
    m_chunks[(size_t)n] = std::move(c);
    return true;
}

InformixChunk* CInformixRootInfo::GetChunk(int n) const
{
    return n >= 1 && n <= INFORMIX_MAX_SPACES ? m_chunks[(size_t)n].get() : nullptr;
}

bool CInformixRootInfo::RemoveChunk(int n)
{
    if (!GetChunk(n))
        return false;
    m_chunks[(size_t)n].reset();
    return true;
}

int CInformixRootInfo::CountChunks() const
{
    return (int)std::count_if(m_chunks.begin(), m_chunks.end(), [](const auto& c) { return c != nullptr; });
}

// The record may be changed in place, as RebaseInformixChunkPaths does. number is written only
// when a record is found.
InformixChunk* CInformixRootInfo::NextChunk(int* number)
{
    while (++m_nextChunk <= INFORMIX_MAX_SPACES)
        if (m_chunks[(size_t)m_nextChunk]) {
            if (number)
                *number = m_nextChunk;
            return m_chunks[(size_t)m_nextChunk].get();
        }
    m_nextChunk = INFORMIX_MAX_SPACES;
    return nullptr;
}
