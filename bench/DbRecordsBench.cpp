// The found-object windows on an Oracle object of 1,000,000 records built
// from the block layout (150 to a block, five columns):
//   BM_RecordListPageScroll: the record list scrolled page by page and
//   repainted, every visible cell read through the object's extractor; the
//   argument is the row the scrolling starts at (the front or the far end).
//   Counters: rows per page, cells read per page. The list has the size of
//   ListViewBench's bare owner-data list, its peer.
//   BM_RepairCsv: the repair into CSV through the repair dialog, from its
//   timer start to its end, against `dbprobe write --tbl` of the same object
//   from a flat image of the same volume, in the same run. Counters: records/s
//   of both, ratio (dialog / dbprobe), dbprobe's scan alone (`dbprobe scan`)
//   and the ratio against dbprobe's time less its scan, and whether both
//   wrote the same bytes.
#include "database/DbObjectPages.h"
#include "database/DbTableDef.h"
#include "database/oracle/test/OracleBlockBuilder.h"
#include "database/test/DbTestBench.h"
#include "database/ui/DbRecordListCtrl.h"
#include "database/ui/DbRepairDlg.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/ListViewDefs.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"
#include "testsupport/ScriptedPrompt.h"
#include "testsupport/TempDir.h"
#include "testsupport/WindowTests.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

using namespace orablk;

namespace {

const int kRecords = 1000000;
const int kRowsPerBlock = 150;
const int kColumns = 5;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Counts the cells the list reads.
class CCountingRecordList : public CDbRecordListCtrl {
public:
    bool GetCellText(int row, int column, char* text, int size) override
    {
        ++m_cells;
        return CDbRecordListCtrl::GetCellText(row, column, text, size);
    }
    long long m_cells = 0;
};

// The object (id 900) in a volume in memory, named "T" with its definition.
struct ObjectScene {
    ObjectScene() : bench((ULONGLONG)((kRecords + kRowsPerBlock - 1) / kRowsPerBlock) * 16 + 64)
    {
        GetDbTableList().RemoveAll();
        bench.Doc().m_dbEngine = DB_ENGINE_ORACLE;
        int blocks = (kRecords + kRowsPerBlock - 1) / kRowsPerBlock;
        for (int k = 0; k < blocks; ++k) {
            Block b;
            b.objectId = 900;
            b.address = 0x00400000u + (uint32_t)k;
            for (int i = k * kRowsPerBlock; i < std::min((k + 1) * kRowsPerBlock, kRecords); ++i) {
                Row r;
                r.values = {N(i), V("name" + std::to_string(i % 1000)), V("city" + std::to_string(i % 97)),
                            N(i % 10000), V("note " + std::to_string(i))};
                b.rows.push_back(r);
            }
            Bytes page = Build(b);
            ULONGLONG sector = 64 + 16 * (ULONGLONG)k;
            std::memcpy(&bench.Volume().m_data[sector * 512], page.data(), page.size());
            GetDbNormalObjects().AddPage(sector, 900, 2, b.address, (WORD)b.rows.size(), 0, kColumns);
        }
        auto* def = new CDbTableDef;
        snprintf(def->name, sizeof def->name, "T");
        const char* names[kColumns] = {"ID", "NAME", "CITY", "N", "NOTE"};
        const bool number[kColumns] = {true, false, false, true, false};
        for (int c = 0; c < kColumns; ++c) {
            CDbColumnDef column;
            column.Set(names[c], number[c] ? 10 : 1, number[c] ? 0 : 20, 0, 1, (short)(c + 1), 0);
            def->AddColumn(column);
        }
        GetDbTableList().Add(def);
        bench.MakeRecords();
        record = bench.Normal(0);
        CDbObjectPages* object = FindDbObjectPages(record);
        if (object)
            snprintf(object->tableName, sizeof object->tableName, "T");
    }
    ~ObjectScene() { GetDbTableList().RemoveAll(); }
    const CDbTableDef* Def() const { return GetDbTableList().GetAt(0); }

    testdb::DbBench bench;
    CFileRecord* record = nullptr;
};

ObjectScene& Scene()
{
    static ObjectScene* scene = [] {
        StartWindowTests();
        return new ObjectScene;
    }();
    return *scene;
}

void BM_RecordListPageScroll(benchmark::State& state)
{
    ObjectScene& s = Scene();
    CDialog host(IDD_DB_OUTPUT_FORMAT, nullptr);
    host.Create(IDD_DB_OUTPUT_FORMAT, nullptr);
    host.SetWindowPos(nullptr, 0, 0, 1024, 768, SWP_NOZORDER);
    CCountingRecordList list;
    list.m_document = &s.bench.Doc();
    RECT area{0, 0, 640, 480}; // the size of the bare list bench
    list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, area, &host, 1000);
    host.ShowWindow(SW_SHOW);
    if (!list.ShowObject(s.record, s.Def(), DB_ENGINE_ORACLE) || list.GetItemCount() != kRecords) {
        state.SkipWithError("the object did not show");
        return;
    }
    winui::test::PumpAll();
    const int start = (int)state.range(0);
    const int page = (int)list.SendMessage(LVM_GETCOUNTPERPAGE, 0, 0);
    auto toStart = [&] {
        list.SendMessage(LVM_ENSUREVISIBLE, (WPARAM)(start + page - 1), FALSE);
        list.UpdateWindow();
    };
    toStart();
    list.m_cells = 0;
    long long pages = 0;
    for (auto _ : state) {
        if (list.SendMessage(LVM_GETTOPINDEX, 0, 0) + 2 * page >= kRecords) {
            state.PauseTiming();
            long long cells = list.m_cells;
            list.SendMessage(WM_VSCROLL, SB_TOP, 0);
            list.UpdateWindow();
            toStart();
            list.m_cells = cells;
            state.ResumeTiming();
        }
        list.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
        list.UpdateWindow();
        ++pages;
    }
    state.counters["rows_per_page"] = page;
    state.counters["cells_per_page"] = pages ? (double)list.m_cells / (double)pages : 0;
    list.DestroyWindow();
    host.DestroyWindow();
    FinishWindowTest();
}

std::string Capture(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

void BM_RepairCsv(benchmark::State& state)
{
    ObjectScene& s = Scene();
    TempDir dir;
    std::system(("mkdir -p '" + dir.File("src") + "' '" + dir.File("out") + "' '" + dir.File("peer") + "'").c_str());
    const std::string image = dir.File("src/db.img");
    {
        std::ofstream out(image, std::ios::binary);
        const auto& data = s.bench.Volume().m_data;
        out.write((const char*)data.data(), (std::streamsize)data.size());
        if (!out) {
            state.SkipWithError("image not written");
            return;
        }
    }
    ScopedDriveTable drives(dir.File("drives.conf"), "drive S type=3 image=" + image + " folder=" + dir.File("src") +
                                                         "\ndrive E folder=" + dir.File("out"));
    if (!GetDbTableList().WriteTableDefFile("E:\\T.TBL")) {
        state.SkipWithError("definition file not written");
        return;
    }
    std::system(("mv '" + dir.File("out/T.TBL") + "' '" + dir.File("T.TBL") + "'").c_str());
    CCorvessaDoc& doc = s.bench.Doc();
    doc.m_engine.SetSource(SOURCE_LOGICAL, -1, "S:\\");
    const std::string probe = std::string(CORVESSA_BINARY_DIR) + "/tools/dbprobe/dbprobe";
    const std::string probeWrite = "'" + probe + "' write --tbl '" + dir.File("T.TBL") + "' '" + image + "' 1 " +
                                   s.record->GetName() + " 3 '" + dir.File("peer") + "'";
    const std::string probeScan = "'" + probe + "' scan --tbl '" + dir.File("T.TBL") + "' '" + image + "' 1 > /dev/null";
    ScriptedPrompt prompt;
    double dialogTotal = 0, probeTotal = 0, scanTotal = 0;
    std::string probeOut;
    const std::string name = s.record->GetName();
    for (auto _ : state) {
        unlink(dir.File("out/" + name + ".csv").c_str());
        CDbRepairDlg dialog;
        dialog.m_document = &doc;
        dialog.m_outputPath = "E:\\";
        dialog.m_records = &doc.m_dbNormalObjects;
        dialog.m_mode = DB_OUTPUT_CSV;
        auto t0 = std::chrono::steady_clock::now();
        INT_PTR result = dialog.DoModal();
        auto t1 = std::chrono::steady_clock::now();
        FinishWindowTest();
        if (result != IDOK || dialog.GetTablesWritten() != 1) {
            std::string why = "the repair failed:";
            for (const ShownMessage& m : prompt.Shown())
                why += " " + std::to_string(m.stringId);
            state.SkipWithError(why.c_str());
            return;
        }
        probeOut = Capture(probeWrite + " 2>&1");
        auto t2 = std::chrono::steady_clock::now();
        std::system(probeScan.c_str());
        auto t3 = std::chrono::steady_clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        dialogTotal += Seconds(t0, t1);
        probeTotal += Seconds(t1, t2);
        scanTotal += Seconds(t2, t3);
    }
    if (probeOut != "records\t" + std::to_string(kRecords) + "\n") {
        state.SkipWithError(("dbprobe: " + probeOut).c_str());
        return;
    }
    const double runs = (double)state.iterations();
    state.counters["records_per_s"] = kRecords / (dialogTotal / runs);
    state.counters["dbprobe_records_per_s"] = kRecords / (probeTotal / runs);
    state.counters["ratio"] = probeTotal / dialogTotal;
    state.counters["dbprobe_scan_s"] = scanTotal / runs;
    state.counters["ratio_less_scan"] = (probeTotal - scanTotal) / dialogTotal;
    state.counters["same_output"] = std::system(("cmp -s '" + dir.File("out/" + name + ".csv") + "' '" +
                                                 dir.File("peer/" + name + ".csv") + "'")
                                                    .c_str()) == 0;
}

} // namespace

BENCHMARK(BM_RecordListPageScroll)->Arg(0)->Arg(kRecords - 1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepairCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
