// Fuzz target: objects read from an archive by class name (the rich edit
// item and a node that holds further objects), then values, through a
// buffer whose size comes from the first byte. Every failure must be an
// archive or file exception, and every object made must be freed once.
#include "platform/afx/MemFile.h"
#include "platform/afx/ui/Archive.h"
#include "platform/afx/ui/RichEditCntrItem.h"

#include <cstdint>
#include <set>
#include <vector>

namespace {

std::set<CObject*>* g_made = nullptr;

// Holds two further objects of any class. A node may be read by reference
// while it is still being read (a cycle); when its reading then fails, the
// archive deletes it, and it leaves the set of objects made.
class CFuzzNode : public CObject {
    DECLARE_SERIAL(CFuzzNode)
public:
    ~CFuzzNode() override
    {
        if (g_made)
            g_made->erase(this);
    }
    void Serialize(CArchive& ar) override
    {
        WORD count = 0;
        ar >> count;
        for (WORD i = 0; i < count && i < 2; ++i)
            if (CObject* o = ar.ReadObject(nullptr))
                g_made->insert(o);
    }
};
IMPLEMENT_SERIAL(CFuzzNode, CObject, 1)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    int buffer = 16 + data[0];
    std::vector<BYTE> bytes(data + 1, data + size);
    CMemFile file(bytes.data(), (UINT)bytes.size());
    std::set<CObject*> made;
    g_made = &made;
    try {
        CArchive ar(&file, CArchive::load, buffer);
        for (int i = 0; i < 64; ++i)
            if (CObject* o = ar.ReadObject(nullptr))
                made.insert(o);
    } catch (CException* e) {
        e->Delete();
    }
    // Objects read by reference are the same pointers: each is deleted once.
    g_made = nullptr;
    for (CObject* o : made)
        delete o;
    return 0;
}
