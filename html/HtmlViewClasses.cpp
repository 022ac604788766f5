#include "html/HtmlViewClasses.h"

#include "html/EditCntrItem.h"
#include "html/ExHtmlView.h"
#include "html/MemoryHtmlView.h"
#include "html/MyHtmlView.h"
#include "html/RichEditDocEx.h"
#include "html/RichEditViewEx.h"

void RegisterHtmlViewClasses()
{
    for (const CRuntimeClass* type :
         {RUNTIME_CLASS(CExHtmlView), RUNTIME_CLASS(CRichEditViewEx), RUNTIME_CLASS(CRichEditDocEx),
          RUNTIME_CLASS(CEditCntrItem), RUNTIME_CLASS(CMyHtmlView), RUNTIME_CLASS(CMemoryHtmlView)})
        AfxClassInit(type);
}
