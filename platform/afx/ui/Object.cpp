#include "platform/afx/ui/Object.h"

#include <cstring>
#include <mutex>
#include <vector>

const CRuntimeClass CObject::classCObject = {"CObject", (int)sizeof(CObject), 0xFFFF, nullptr, nullptr};

namespace {

// Registered classes; built during start-up, so a function-local list.
struct ClassList {
    std::mutex lock;
    std::vector<const CRuntimeClass*> classes;
};

ClassList& Registered()
{
    static ClassList list;
    return list;
}

} // namespace

void AfxClassInit(const CRuntimeClass* type)
{
    if (!type || !type->m_lpszClassName)
        return;
    ClassList& list = Registered();
    std::lock_guard<std::mutex> hold(list.lock);
    for (const CRuntimeClass* c : list.classes)
        if (c == type)
            return;
    list.classes.push_back(type);
}

const CRuntimeClass* CRuntimeClass::FromName(LPCSTR className)
{
    if (!className)
        return nullptr;
    ClassList& list = Registered();
    std::lock_guard<std::mutex> hold(list.lock);
    for (const CRuntimeClass* c : list.classes)
        if (std::strcmp(c->m_lpszClassName, className) == 0)
            return c;
    return nullptr;
}

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

BOOL CObject::IsKindOf(const CRuntimeClass* type) const
{
    return GetRuntimeClass()->IsDerivedFrom(type);
}

BOOL CObject::IsSerializable() const
{
    return GetRuntimeClass()->m_wSchema != 0xFFFF;
}

void CObject::Serialize(CArchive&) {}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return TRUE;
    return FALSE;
}
