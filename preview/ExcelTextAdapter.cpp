#include "preview/ExcelTextAdapter.h"

#include "preview/PreviewDocumentServices.h"

bool CExcelTextAdapter::ExcelToText(CRecoveredFile* file, CString& text)
{
    IPreviewDocumentServices* services = GetPreviewDocumentServices();
    return services && services->ExcelToText(file, text);
}
