// The preview's text services: the Excel adapter answers failure until the
// services are registered, then gives the workbook converter's text.
#include "doctext/PreviewDocumentServices.h"

#include "doctext/ExcelTestSupport.h"
#include "doctext/ExcelWorkbookModel.h"
#include "doctext/WordTestSupport.h"
#include "preview/ExcelTextAdapter.h"

#include <gtest/gtest.h>

using namespace exceltest;

namespace {

Bytes Workbook()
{
    return Compound(Join({Bof(0x0600, 5), Xf(0), Eof(), Bof(0x0600, 0x10), Label(0, 0, 0, "Cell text"), Eof()}));
}

struct Registered {
    Registered() : before(RegisterPreviewDocumentServices(&services)) {}
    ~Registered() { RegisterPreviewDocumentServices(before); }
    CPreviewDocumentServices services;
    IPreviewDocumentServices* before;
};

} // namespace

TEST(PreviewDocumentServicesTest, ExcelAdapterPassesOnToTheRegisteredConverter)
{
    wordtest::MemoryFile file(Workbook());
    ASSERT_TRUE(file.File());
    IPreviewDocumentServices* before = RegisterPreviewDocumentServices(nullptr);
    CString text;
    EXPECT_FALSE(CExcelTextAdapter().ExcelToText(file.File(), text));
    RegisterPreviewDocumentServices(before);

    Registered registered;
    CString expected;
    ASSERT_TRUE(ConvertExcelWorkbook(file.File(), expected));
    ASSERT_TRUE(CExcelTextAdapter().ExcelToText(file.File(), text));
    EXPECT_STREQ(text, expected);
    EXPECT_NE(std::string(text).find("Cell text"), std::string::npos);
}

TEST(PreviewDocumentServicesTest, TextServicesRefuseWhatIsNoSuchDocument)
{
    Registered registered;
    wordtest::MemoryFile plain(Bytes(4096, 'x'));
    ASSERT_TRUE(plain.File());
    CString text;
    EXPECT_FALSE(CExcelTextAdapter().ExcelToText(plain.File(), text));
    EXPECT_FALSE(registered.services.WordToText(plain.File(), text));
    EXPECT_FALSE(registered.services.ExcelToText(nullptr, text));
    EXPECT_FALSE(registered.services.PowerPointToText(nullptr, text));
}
