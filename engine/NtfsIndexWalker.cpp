// Walks of a folder's $I30 index: the in-order walk with an explicit descent
// stack (one per inode) that hands out one entry per call, and the recursive
// walker that finds an entry by position or by name.
#include "engine/NtfsIndexWalker.h"

#include "core/DiskVolume.h"
#include "core/DiskVolumeFields.h"
#include "engine/NtfsInode.h"

#include <algorithm>
#include <cstring>

namespace {
// Levels of index records one walk may descend at most.
const int MAX_INDEX_DEPTH = 256;
// Smallest valid entry: file reference, entry length, key length and flags, with neither key nor
// subnode.
const DWORD INDEX_ENTRY_HEADER = 16;

// First entry number of each group. Groups take 4, 6, 8 and 10 bits. The first holds 7 numbers
// instead of 8, because number 7 would be coded 7 << 1 = 14, the value of NTFS_INDEX_TOP_POSITION.
const DWORD GROUP_BASE[4] = {0, 7, 23, 55};
// The widest group holds 64 numbers (55 to 118).
const DWORD GROUP_LIMIT[4] = {7, 23, 55, 119};

// The entry at offset fits in a buffer of size bytes.
bool EntryFits(const BYTE* buffer, DWORD offset, DWORD size)
{
    // Compares by subtraction after the first test, so a huge damaged offset cannot wrap around
    // and pass.
    if (offset > size || size - offset < INDEX_ENTRY_HEADER)
        return false;
    // A zeroed area gives length 0 and fails below, so the cleared rest of a node buffer ends a
    // walk.
    DWORD length = GetLe16(buffer + offset + 8);
    return length >= INDEX_ENTRY_HEADER && length <= size - offset;
}

// VCN of an entry's subnode (its last 8 bytes); the entry must hold them.
bool GetSubnodeVcn(const BYTE* entry, DWORD& vcn)
{
    DWORD length = GetLe16(entry + 8);
    if (!HasIndexSubnode(entry) || length < INDEX_ENTRY_HEADER + 8)
        return false;
    // Keeps the low 32 bits of the 8-byte number.
    vcn = GetLe32(entry + length - 8);
    return true;
}
}

// Codes the number as a prefix of group one-bits and a zero, with the offset in the group above
// it. Number 10 is in group 1: (10 - 7) << 2 | 1 = 13, in 6 bits. The deeper path moves up, so
// levels must be pushed from the leaf towards the root.
BOOL PushIndexPosition(ULONGLONG& position, DWORD e)
{
    int group = 0;
    while (group < 4 && e >= GROUP_LIMIT[group])
        ++group;
    if (group == 4) {
        DebugTrace("Too many entries\n");
        position = NTFS_INDEX_BAD_POSITION;
        return FALSE;
    }
    int bits = 4 + 2 * group;
    // The bits about to be shifted out must be zero, else the deepest levels of the path would be
    // lost unnoticed.
    if (position >> (64 - bits)) {
        position = NTFS_INDEX_BAD_POSITION;
        return FALSE;
    }
    ULONGLONG code = ((ULONGLONG)(e - GROUP_BASE[group]) << (group + 1)) | ((1u << group) - 1);
    position = (position << bits) | code;
    return TRUE;
}

// Undoes one push. For 13 (binary 001101) one low one-bit is counted, so 6 bits are taken off and
// (13 >> 2) + 7 = 10 is returned. Four one-bits match no group, which also catches
// NTFS_INDEX_BAD_POSITION.
int PopIndexPosition(ULONGLONG& position)
{
    int ones = 0;
    while (ones < 4 && ((position >> ones) & 1))
        ++ones;
    if (ones == 4) {
        DebugTrace("Unknown encoding\n");
        return -1;
    }
    int bits = 4 + 2 * ones;
    ULONGLONG group = position & ((1ull << bits) - 1);
    position >>= bits;
    return (int)((group >> (ones + 1)) + GROUP_BASE[ones]);
}

bool HasIndexSubnode(const BYTE* entry)
{
    return (GetLe16(entry + 12) & NTFS_INDEX_ENTRY_SUBNODE) != 0;
}

// The last entry of a node is an end marker without a key. It may still have a subnode, holding
// the names after the node's last real entry.
bool IsNotLastIndexEntry(const BYTE* entry)
{
    return (GetLe16(entry + 12) & NTFS_INDEX_ENTRY_LAST) == 0;
}

BOOL CopyIndexEntry(BYTE* output, DWORD capacity, const BYTE* entry)
{
    DWORD length = GetLe16(entry + 8);
    if (length > capacity)
        return FALSE;
    memcpy(output, entry, length);
    return TRUE;
}

// The upper 16 bits of the reference are the sequence number, which is cut off.
ULONGLONG GetIndexEntryRecord(const BYTE* entry)
{
    return GetLe64(entry) & 0xFFFFFFFFFFFFull;
}

// Node reading shared by both walkers.

DWORD CNtfsInode::IndexRecordBytes() const
{
    if (!m_volume)
        return 0;
    DWORD size = m_volume->m_ntfsIndexRecordBytes;
    if (size < 512 || size > NTFS_MAX_RECORD_BYTES)
        return 0;
    // A buffer must also hold the entries of the index root, which lie in an MFT record; hence the
    // larger of the two sizes.
    return std::max(size, RecordBytes());
}

// Puts the root's first entry at offset 0 of the buffer, unlike an index record, which keeps its
// headers. That is why walks start at 0 for the root and at a computed offset for other nodes.
BOOL CNtfsInode::ReadIndexRootInto(std::vector<BYTE>& buffer)
{
    DWORD size = IndexRecordBytes();
    CNtfsAttribute* root = FindAttribute(NTFS_ATTR_INDEX_ROOT, "$I30");
    if (size == 0 || !root || !root->IsResident() || root->m_value.size() < 32)
        return FALSE;
    buffer.assign(size, 0);
    // The entries follow the 16-byte root header and the node header.
    ULONGLONG first = 16 + (ULONGLONG)GetLe32(root->m_value.data() + 16);
    if (first >= root->m_value.size())
        return FALSE;
    // The part of the buffer behind the root's value is zero, so entry checks stop there.
    ReadAttributeAt(*root, first, buffer.data(), size);
    return TRUE;
}

// The buffer must have IndexRecordBytes bytes, which can be more than one index record. With
// 4096-byte records, VCN 8 means byte 4096 on 64 KB clusters, while on 4 KB clusters VCN 1 does.
BOOL CNtfsInode::ReadIndexRecord(DWORD vcn, BYTE* buffer)
{
    DWORD size = IndexRecordBytes();
    CNtfsAttribute* allocation = FindAttribute(NTFS_ATTR_INDEX_ALLOCATION, "$I30");
    if (size == 0 || !allocation) {
        DebugTrace("read failed\n");
        return FALSE;
    }
    // VCNs count clusters, or 512-byte blocks when a record is smaller than a cluster.
    ULONGLONG unit = m_volume->m_ntfsIndexRecordBytes < ClusterBytes() ? 512 : ClusterBytes();
    DWORD want = m_volume->m_ntfsIndexRecordBytes;
    memset(buffer, 0, size);
    if (ReadAttributeAt(*allocation, (ULONGLONG)vcn * unit, buffer, want) != want) {
        DebugTrace("read failed\n");
        return FALSE;
    }
    // NTFS replaces the last two bytes of each sector of a stored record; the originals must be
    // put back before entries are read.
    if (!m_volume->ApplyIndexUpdateSequence(buffer)) {
        DebugTrace("%x is not an index record\n", vcn);
        return FALSE;
    }
    return TRUE;
}

// The in-order walk.

void CNtfsInode::ResetIndexStack()
{
    // Buffers of the right size are kept from one walk to the next. The visited set must be
    // emptied, or a second walk would take the folder's nodes for loops.
    m_indexTop = 0;
    if (m_indexStack.empty())
        m_indexStack.resize(10);
    CNtfsIndexFrame& level = m_indexStack[0];
    if (level.m_buffer.size() != IndexRecordBytes())
        level.m_buffer.assign(IndexRecordBytes(), 0);
    level.m_vcn = 0;
    level.m_offset = 0;
    level.m_reserved = 0;
    level.m_nextOffset = 0;
    level.m_lastLength = 0;
    m_indexVisited.clear();
}

BOOL CNtfsInode::BeginIndexWalk()
{
    ResetIndexStack();
    if (!ReadIndexRootInto(m_indexStack[0].m_buffer)) {
        DebugTrace("Invalid directory Entry");
        return FALSE;
    }
    return TRUE;
}

BOOL CNtfsInode::PushIndexFrame()
{
    if (m_indexTop + 1 >= MAX_INDEX_DEPTH) {
        DebugTrace("Error : momory alocation error!");
        return FALSE;
    }
    // Growing the vector can move the frames, so callers must fetch their frame pointers again
    // after a push.
    ++m_indexTop;
    if ((size_t)m_indexTop >= m_indexStack.size())
        m_indexStack.resize(m_indexStack.size() + 10);
    CNtfsIndexFrame& level = m_indexStack[(size_t)m_indexTop];
    if (level.m_buffer.size() != IndexRecordBytes())
        level.m_buffer.assign(IndexRecordBytes(), 0);
    level.m_vcn = 0;
    level.m_offset = 0;
    level.m_reserved = 0;
    level.m_nextOffset = 0;
    level.m_lastLength = 0;
    return TRUE;
}

// Leaves a finished level and returns the parent's entry whose subnode it was. The parent's offset
// was not advanced on the way down, so it still points there.
const BYTE* CNtfsInode::PopIndexFrame()
{
    if (m_indexTop == 0)
        return nullptr;
    --m_indexTop;
    CNtfsIndexFrame& level = m_indexStack[(size_t)m_indexTop];
    return level.m_buffer.data() + level.m_offset;
}

// Hands out names in index order: first the subtree below an entry, then the entry itself, then
// the next one. State lies in the frame stack, so BeginIndexWalk must come first, and the inode
// must not be loaded again between calls.
BOOL CNtfsInode::NextIndexEntry(BYTE* output, DWORD capacity)
{
    if (m_indexStack.empty() || IndexRecordBytes() == 0)
        return FALSE;
    const DWORD size = IndexRecordBytes();
    // Each turn hands out an entry, enters a node never entered before in
    // this walk, or leaves a level, so the turns are bounded.
    for (;;) {
        CNtfsIndexFrame* top = &m_indexStack[(size_t)m_indexTop];
        const BYTE* q = nullptr;
        if (EntryFits(top->m_buffer.data(), top->m_offset, size)) {
            q = top->m_buffer.data() + top->m_offset;
            if (HasIndexSubnode(q)) {
                // This calls back into NextIndexEntry, which normally returns the subtree's first
                // entry, or this entry itself when the subtree is empty.
                if (DescendIntoEntry(q, output, capacity))
                    return TRUE;
                if (m_indexTop == 0)
                    return FALSE;
                // The subtree could not be read. Popping leads back to the entry above it, which
                // is still handed out below.
                q = PopIndexFrame();
            }
        } else {
            if (m_indexTop == 0)
                return FALSE;
            q = PopIndexFrame();
        }
        // Here q is an entry whose subtree is finished, so it is handed out without looking at its
        // subnode again.
        while (q) {
            top = &m_indexStack[(size_t)m_indexTop];
            DWORD b = top->m_offset;
            if (!EntryFits(top->m_buffer.data(), b, size)) {
                if (m_indexTop == 0)
                    return FALSE;
                q = PopIndexFrame();
                continue;
            }
            DWORD a = GetLe16(q + 8);
            if (IsNotLastIndexEntry(q)) {
                // Advanced before the copy, so that an entry too long for the caller is passed
                // over and not met again.
                top->m_offset = a + b;
                top->m_nextOffset = a + b;
                top->m_lastLength = a;
                if (CopyIndexEntry(output, capacity, q))
                    return TRUE;
                break; // too long for the caller: pass over it
            }
            // The end marker has no name to give. At the root it ends the walk; lower down the
            // parent's entry comes next.
            if (m_indexTop == 0)
                return FALSE;
            q = PopIndexFrame();
        }
        if (!q)
            return FALSE;
    }
}

BOOL CNtfsInode::DescendIntoEntry(const BYTE* q, BYTE* output, DWORD capacity)
{
    DWORD vcn;
    if (!GetSubnodeVcn(q, vcn))
        return FALSE;
    // The VCN is read before this push, which may move the frame that q belongs to.
    if (!PushIndexFrame())
        return FALSE;
    return LoadIndexFrame(vcn, output, capacity);
}

BOOL CNtfsInode::LoadIndexFrame(DWORD vcn, BYTE* output, DWORD capacity)
{
    // A record entered before in this walk is a loop in the tree (or a
    // second link to a subtree already listed).
    if (!m_indexVisited.insert(vcn).second)
        return FALSE;
    CNtfsIndexFrame& top = m_indexStack[(size_t)m_indexTop];
    if (!ReadIndexRecord(vcn, top.m_buffer.data()))
        return FALSE;
    top.m_vcn = vcn;
    // The node header lies at byte 24 and its first field is the offset of the entries counted
    // from there: a value of 40 puts the first entry at 64.
    top.m_offset = 24 + GetLe32(top.m_buffer.data() + 24);
    return NextIndexEntry(output, capacity);
}

// The recursive walker.

struct CNtfsIndexWalk {
    CNtfsInode& m_inode;
    int m_mode; // 0 by name, 1 by position
    const char* m_name;
    int m_nameLength;
    BYTE* m_output;
    DWORD m_capacity;
    // Nodes entered during one lookup; a fresh walk object is made per call, so the set does not
    // carry over.
    std::set<ULONGLONG> m_visited;

    BOOL Descend(const BYTE* entry, ULONGLONG& position, int depth)
    {
        DWORD vcn;
        if (!GetSubnodeVcn(entry, vcn)) {
            DebugTrace("illegal descend call\n");
            return FALSE;
        }
        // Stops both a tree that is too deep and one whose nodes link back to each other, which
        // would recurse without end.
        if (depth >= MAX_INDEX_DEPTH || !m_visited.insert(vcn).second)
            return FALSE;
        std::vector<BYTE> node(m_inode.IndexRecordBytes());
        if (node.empty() || !m_inode.ReadIndexRecord(vcn, node.data()))
            return FALSE;
        return Walk(node.data(), 24 + GetLe32(node.data() + 24), (DWORD)node.size(), position, depth + 1);
    }

    // By name, follows the one branch that can hold the name. By position, first goes down the
    // path to the wanted entry, copies it, and then replaces the position with that of the
    // following entry.
    BOOL Walk(const BYTE* node, DWORD offset, DWORD size, ULONGLONG& position, int depth)
    {
        BOOL result = FALSE;
        int target = -1;
        if (m_mode == 1 && position != 0) {
            // This level had already ended when the position was made, so there is nothing after
            // it.
            if (IsTopIndexPosition(position))
                return FALSE;
            target = PopIndexPosition(position);
            if (target < 0)
                return FALSE;
        }
        for (DWORD i = 0; EntryFits(node, offset, size); ++i) {
            const BYTE* e = node + offset;
            bool last = !IsNotLastIndexEntry(e);
            if (m_mode == 0) {
                // The name sorts after the node's real entries, so it can be just in the end
                // marker's subtree.
                if (last)
                    return HasIndexSubnode(e) ? Descend(e, position, depth) : FALSE;
                int c = m_inode.GetVolume()->CompareIndexName(e, m_name, m_nameLength);
                if (c == 0)
                    return CopyIndexEntry(m_output, m_capacity, e);
                // The first larger entry: names between it and the one before lie in its subtree.
                if (c > 0)
                    return HasIndexSubnode(e) ? Descend(e, position, depth) : FALSE;
            } else if (position == 0) {
                // Finds the next entry, which is the leftmost one below e. In a leaf, the path
                // starts with the top marker and e's number goes on it: entry 3 gives 14 << 4 | 6
                // = 230.
                if (HasIndexSubnode(e)) {
                    if (!Descend(e, position, depth))
                        return FALSE;
                } else {
                    position = NTFS_INDEX_TOP_POSITION;
                }
                // A leaf's end marker is not pushed: the bare top marker tells the parent that the
                // subtree is used up, and the parent then pushes its own entry number.
                if (!(IsTopIndexPosition(position) && last) && !PushIndexPosition(position, i))
                    return FALSE;
                return TRUE;
            } else if ((int)i == target) {
                // A path below the top marker leads into the subtree. With the marker alone, the
                // subtree is done and e itself is due.
                if (!IsTopIndexPosition(position) && HasIndexSubnode(e)) {
                    if (Descend(e, position, depth))
                        return PushIndexPosition(position, i);
                    if (last)
                        return FALSE;
                    // The subtree gave nothing more, so e is taken itself, as after a finished
                    // one.
                    position = 0;
                }
                if (last) {
                    position = NTFS_INDEX_TOP_POSITION;
                    return FALSE;
                }
                result = CopyIndexEntry(m_output, m_capacity, e);
                // Zero makes the next turn of the loop work out the position of the entry after
                // this one.
                position = 0;
            }
            if (last)
                return result;
            offset += GetLe16(e + 8);
        }
        return result;
    }
};

// Start with position 0: that call copies nothing and sets the position of the first entry. Later
// calls copy the entry at the position and move it on. At NTFS_INDEX_TOP_POSITION the result is
// FALSE. The path is read again from the root on each call.
BOOL CNtfsInode::GetIndexEntryAtPosition(ULONGLONG& position, BYTE* output, DWORD capacity)
{
    std::vector<BYTE> root;
    if (!ReadIndexRootInto(root)) {
        DebugTrace("Not a directory\n");
        return FALSE;
    }
    CNtfsIndexWalk walk{*this, 1, nullptr, 0, output, capacity, {}};
    return walk.Walk(root.data(), 0, (DWORD)root.size(), position, 0);
}

BOOL CNtfsInode::FindIndexEntryByName(const char* name, int length, BYTE* output, DWORD capacity)
{
    std::vector<BYTE> root;
    if (!name || length < 0 || !ReadIndexRootInto(root)) {
        DebugTrace("Not a directory\n");
        return FALSE;
    }
    CNtfsIndexWalk walk{*this, 0, name, length, output, capacity, {}};
    // The walk by name does not look at the position; Walk just needs a variable to refer to.
    ULONGLONG unused = (ULONGLONG)length;
    return walk.Walk(root.data(), 0, (DWORD)root.size(), unused, 0);
}
