#include "sectortools/ui/ViewModeCombo.h"

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Controls.h"
#include "platform/afx/ui/Dialog.h"
#include "sectortools/ui/SectorEditWnd.h"

#include <iterator>

namespace {
const int IDC_VIEW_MODE = 1184;
const UINT kViewModes[] = {SECTOR_TEXT_ASCII, SECTOR_TEXT_CODE_PAGE, SECTOR_TEXT_WIDE};
} // namespace

// The first five rows are the panes' locale table in its order.
const SectorCodePageRow g_sectorCodePages[14] = {
    {1250, 51366}, {932, 51367},  {936, 51368},  {949, 51369},  {950, 51370},  {1151, 51371}, {1252, 51372},
    {1253, 51373}, {1254, 51374}, {1255, 51375}, {1256, 51376}, {1257, 51377}, {1258, 51378}, {874, 51379},
};

void FillViewModeCombo(CDialog* dialog, CComboBox& combo)
{
    CString first;
    first.LoadString(kViewModes[0]);
    if (dialog)
        dialog->SetDlgItemText(IDC_VIEW_MODE, first);
    for (size_t i = 0; i < std::size(kViewModes); ++i) {
        CString name;
        name.LoadString(kViewModes[i]);
        combo.AddString(name);
        g_sectorTextModes[i] = (int)kViewModes[i];
    }
    combo.SetCurSel(0);
}

void FillCodePageCombo(CComboBox& combo, int selection)
{
    for (const SectorCodePageRow& row : g_sectorCodePages) {
        CString name;
        name.LoadString(row.nameId);
        combo.AddString(name);
    }
    combo.SetCurSel(selection);
}

int SectorCodePageOfRow(int row)
{
    if (row < 0 || row >= (int)std::size(g_sectorCodePages))
        return 0;
    return g_sectorCodePages[row].codePage;
}
