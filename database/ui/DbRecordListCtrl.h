// The records of one found database object in an owner-data report list:
// one column per definition column (50 to 200 pixels, numbers right-aligned),
// each cell read through the object's extractor when the list draws it.
#pragma once

#include "database/DbTableDef.h"
#include "platform/afx/ui/ListCtrl.h"

class CCorvessaDoc;
class CDbTableExtractor;
class CFileRecord;

class CDbRecordListCtrl : public CListCtrl {
public:
    CDbRecordListCtrl();
    ~CDbRecordListCtrl() override;

    CCorvessaDoc* m_document = nullptr;
    int m_maxColumnWidth = 200;
    int m_minColumnWidth = 50;

    // Shows the object's records under the definition, read by the engine's
    // extractor; false (the list empty) when none can be made or opened.
    bool ShowObject(CFileRecord* record, const CDbTableDef* def, int engineType);
    void Clear();
    void Release();
    void BuildColumns();
    virtual bool GetCellText(int row, int column, char* text, int size);

    const CFileRecord* GetRecord() const { return m_record; }
    const CDbTableDef& GetTableDef() const { return m_tableDef; }
    CDbTableExtractor* GetExtractor() const { return m_extractor; }

protected:
    afx_msg void OnGetDispInfo(NMHDR* header, LRESULT* result);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CFileRecord* m_record = nullptr;
    CDbTableExtractor* m_extractor = nullptr;
    CDbTableDef m_tableDef;
};
