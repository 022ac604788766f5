#include "mail/stores/PstAttachmentCursor.h"

CPstAttachmentCursor::~CPstAttachmentCursor()
{
    if (m_owned)
        FreePstAttachmentList(m_list);
}

bool CPstAttachmentCursor::Next()
{
    m_at = m_at ? m_at->next : m_list;
    return m_at != nullptr;
}
