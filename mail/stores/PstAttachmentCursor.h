// The attachment list of a store item as the document and the result
// model walk it: a cursor of its own over the item's records.
#pragma once

#include "engine/DocumentServices.h"
#include "mail/stores/PstAttachment.h"

class CPstAttachmentCursor : public IPstAttachmentList {
public:
    // owned: the list is freed with the cursor.
    CPstAttachmentCursor(PstAttachment* list, bool owned) : m_list(list), m_owned(owned) {}
    ~CPstAttachmentCursor() override;
    CPstAttachmentCursor(const CPstAttachmentCursor&) = delete;
    CPstAttachmentCursor& operator=(const CPstAttachmentCursor&) = delete;

    void Rewind() override { m_at = nullptr; }
    bool Next() override;
    bool IsUnusable() const override { return !m_at || m_at->IsUnusable(); }
    DWORD GetSize() const override { return m_at ? m_at->size : 0; }
    const char* GetLongName() const override { return m_at && m_at->longName ? m_at->longName : ""; }
    const char* GetShortName() const override { return m_at && m_at->shortName ? m_at->shortName : ""; }
    // The attachment the cursor stands on, or null.
    PstAttachment* GetCurrent() const { return m_at; }

private:
    PstAttachment* m_list;
    PstAttachment* m_at = nullptr;
    bool m_owned;
};
