// The framework's root class with run-time class information: the class
// name, the base class and, for classes made at run time, a factory.
#pragma once

#include "platform/win32/Win32Types.h"

class CArchive;
class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    UINT m_wSchema;
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;

    // A new object of the class; null for a class without a factory.
    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;

    // A class registered with AfxClassInit, by its exact name; null when none.
    static const CRuntimeClass* FromName(LPCSTR className);
};

// Registers the class for FromName (idempotent). Serializable classes
// register themselves at start-up; others are registered by their library.
void AfxClassInit(const CRuntimeClass* type);

struct AFX_CLASSINIT {
    explicit AFX_CLASSINIT(const CRuntimeClass* type) { AfxClassInit(type); }
};

class CObject {
public:
    CObject() = default;
    virtual ~CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* type) const;
    // True for a class with a schema (DECLARE_SERIAL).
    BOOL IsSerializable() const;
    // Stores into or loads from the archive; the root stores nothing.
    virtual void Serialize(CArchive& ar);

    static const CRuntimeClass classCObject;
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

#define DECLARE_DYNAMIC(class_name)                                                                                    \
public:                                                                                                                \
    static const CRuntimeClass class##class_name;                                                                      \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name)                                                                                  \
    DECLARE_DYNAMIC(class_name)                                                                                        \
    static CObject* CreateObject();

// A creatable class with a schema, read back from an archive by its name.
#define DECLARE_SERIAL(class_name)                                                                                     \
    DECLARE_DYNCREATE(class_name)                                                                                      \
    friend CArchive& operator>>(CArchive& ar, class_name*& object);

#define IMPLEMENT_RUNTIMECLASS_(class_name, base_name, schema, factory)                                                \
    const CRuntimeClass class_name::class##class_name = {#class_name, (int)sizeof(class_name), schema, factory,        \
                                                         RUNTIME_CLASS(base_name)};                                    \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

#define IMPLEMENT_DYNAMIC(class_name, base_name) IMPLEMENT_RUNTIMECLASS_(class_name, base_name, 0xFFFF, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_name)                                                                     \
    CObject* class_name::CreateObject() { return new class_name; }                                                     \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_name, 0xFFFF, class_name::CreateObject)

// The archive operator of a serializable class is in platform/afx/ui/Archive.h.
#define IMPLEMENT_SERIAL(class_name, base_name, schema)                                                                \
    CObject* class_name::CreateObject() { return new class_name; }                                                     \
    IMPLEMENT_RUNTIMECLASS_(class_name, base_name, schema, class_name::CreateObject)                                   \
    static const AFX_CLASSINIT _init_##class_name(RUNTIME_CLASS(class_name));                                          \
    CArchive& operator>>(CArchive& ar, class_name*& object)                                                            \
    {                                                                                                                  \
        object = static_cast<class_name*>(ar.ReadObject(RUNTIME_CLASS(class_name)));                                   \
        return ar;                                                                                                     \
    }
