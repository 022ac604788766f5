#include "database/ui/DbRecordListCtrl.h"

#include "database/DbTableExtractor.h"
#include "database/ui/DbDocumentServices.h"
#include "platform/afx/ui/Dc.h"

#include <algorithm>
#include <cstring>

namespace {

const int kCellTextLimit = 4096;

} // namespace

BEGIN_MESSAGE_MAP(CDbRecordListCtrl, CListCtrl)
    ON_NOTIFY_REFLECT(LVN_GETDISPINFO, OnGetDispInfo)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CDbRecordListCtrl::CDbRecordListCtrl() = default;

CDbRecordListCtrl::~CDbRecordListCtrl()
{
    Release();
}

bool CDbRecordListCtrl::ShowObject(CFileRecord* record, const CDbTableDef* def, int engineType)
{
    Clear();
    if (!m_document || !record || !def)
        return false;
    m_extractor = CreateDbExtractor(*m_document, record, def, engineType);
    if (!m_extractor)
        return false;
    if (!m_extractor->OpenExtractorOutput(record, nullptr, nullptr, DB_OUTPUT_SQLLOADER)) {
        Clear();
        return false;
    }
    m_record = record;
    m_tableDef.CopyFrom(*def);
    BuildColumns();
    if (m_hWnd)
        SetItemCountEx((int)(DWORD)m_extractor->GetRecordCount(), 0);
    return true;
}

void CDbRecordListCtrl::Clear()
{
    if (m_hWnd)
        SetItemCountEx(0, 0);
    Release();
}

void CDbRecordListCtrl::Release()
{
    if (!m_extractor)
        return;
    DeleteDbExtractor(m_extractor);
    m_extractor = nullptr;
    m_record = nullptr;
    m_tableDef.RemoveAllColumns();
}

void CDbRecordListCtrl::BuildColumns()
{
    if (!m_hWnd)
        return;
    while (DeleteColumn(0)) {
    }
    if (m_tableDef.GetColumnCount() == 0)
        return;
    CClientDC dc(this);
    HFONT font = (HFONT)SendMessage(WM_GETFONT, 0, 0);
    HGDIOBJ previous = font ? dc.SelectObject((HGDIOBJ)font) : nullptr;
    const int letter = std::max(1, (int)dc.GetTextExtent("H", 1).cx);
    const int digit = std::max(1, (int)dc.GetTextExtent("0", 1).cx);
    if (previous)
        dc.SelectObject(previous);
    for (int i = 0; i < m_tableDef.GetColumnCount(); ++i) {
        const CDbColumnDef* column = m_tableDef.GetColumn(i);
        const bool numeric = IsDbNumericType(column->typeCode);
        long long width = (long long)column->GetDisplayLength() * (numeric ? digit : letter);
        width = std::clamp<long long>(width, m_minColumnWidth, m_maxColumnWidth);
        InsertColumn(i, column->name, numeric ? LVCFMT_RIGHT : LVCFMT_LEFT, (int)width, i);
    }
}

bool CDbRecordListCtrl::GetCellText(int row, int column, char* text, int size)
{
    if (!text || size <= 0)
        return false;
    text[0] = 0;
    if (!m_extractor || row < 0)
        return false;
    return m_extractor->SeekRecord((ULONGLONG)row) && m_extractor->GetColumnText(column, text, size);
}

void CDbRecordListCtrl::OnGetDispInfo(NMHDR* header, LRESULT* result)
{
    *result = 0;
    LVITEM& item = reinterpret_cast<NMLVDISPINFO*>(header)->item;
    if (m_tableDef.GetColumnCount() == 0 || !m_extractor || item.iItem == -1)
        return;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        int limit = std::min(item.cchTextMax, kCellTextLimit);
        if (!GetCellText(item.iItem, item.iSubItem, item.pszText, limit))
            item.pszText[0] = 0;
        item.pszText[limit - 1] = 0;
    }
    if (item.mask & LVIF_STATE)
        item.state = 0;
}

void CDbRecordListCtrl::OnDestroy()
{
    Release();
    CListCtrl::OnDestroy();
}
