#include "scans/DbPageScanDlg.h"

#include "database/DbObjectPages.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/test/DbTestBench.h"

#include <gtest/gtest.h>

using namespace orablk;

TEST(DbPageScanDlg, TheScanThroughTheDialogInterfaceEndsWithOk)
{
    testdb::DbBench bench(1024);
    bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
    Block b;
    b.objectId = 55;
    Row r;
    r.flag = 0x2C;
    r.values = {V("a")};
    b.rows = {r, r};
    Bytes block = Build(b);
    std::memcpy(&bench.Volume().m_data[77 * 512], block.data(), block.size());
    CDbPageScanDlg dialog;
    dialog.Install();
    DialogRequest request;
    request.document = &bench.Doc();
    request.volume = &bench.Volume();
    request.first = 0;
    request.last = 1023;
    EXPECT_EQ(RunModalDialog(CDbPageScanDlg::kTemplate, request), IDOK);
    ASSERT_EQ(GetDbNormalObjects().GetCount(), 1);
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->objectId, 55);
    EXPECT_EQ(GetDbNormalObjects().GetAt(0)->rowCount, 2u);
    // Engines without a scan yet answer OK; other codes Cancel; other templates pass on.
    bench.Doc().m_dbEngine = DB_ENGINE_SYBASE;
    EXPECT_EQ(RunModalDialog(CDbPageScanDlg::kTemplate, request), IDOK);
    bench.Doc().m_dbEngine = DB_ENGINE_ACCESS;
    EXPECT_EQ(RunModalDialog(CDbPageScanDlg::kTemplate, request), IDCANCEL);
    EXPECT_EQ(RunModalDialog(271, request), IDCANCEL);
    dialog.Remove();
}
