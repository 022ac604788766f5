// The e-mail screen's message list over 100,000 records: SetView(0) (the
// rows of every message and the owner-data count), then a sort of the rows
// by each column of that view through the list's comparison. With
// MAIL_LIST_BENCH_TSV set, the cell texts of the rows are written there as
// TAB lines (sender, subject, size, date) for coreutils sort to take the
// same texts (bench/mail-list-bench.sh).
#include "engine/CorvessaDoc.h"
#include "mail/recovery/MailListCtrl.h"
#include "platform/afx/ui/Dialog.h"
#include "platform/afx/ui/WinApp.h"
#include "platform/winui/test/TestHooks.h"
#include "resources/ProgramResources.h"
#include "resources/resource.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// MAIL_LIST_BENCH_RECORDS changes the count.
int RecordCount()
{
    static const int n = getenv("MAIL_LIST_BENCH_RECORDS") ? atoi(getenv("MAIL_LIST_BENCH_RECORDS")) : 100000;
    return n > 0 ? n : 100000;
}

struct Fixture {
    CCorvessaDoc doc;
    CMailResultModel model;
    CDialog host;
    CMailListCtrl list;

    Fixture()
    {
        winui::test::EnsureApplication();
        RegisterProgramResources();
        AfxInstallWindowHooks();
        doc.OnNewDocument();
        doc.SetMailModel(&model);
        auto record = std::make_unique<CMailMessageRecord>();
        for (int i = 0, n = RecordCount(); i < n; ++i) {
            record->Clear();
            snprintf(record->from, sizeof record->from, "sender%05d@example.com", (i * 7919) % RecordCount());
            snprintf(record->subject, sizeof record->subject, "Re: subject %d of the list", (i * 104729) % 90001);
            snprintf(record->date, sizeof record->date, "20%02d/%02d/%02d %02d:%02d:%02d", i % 25, 1 + i % 12,
                     1 + i % 28, i % 24, i % 60, (i * 13) % 60);
            record->size = (DWORD)((i * 37) % 5000) * 100;
            record->flags = i % 3 == 0 ? kMailFlagDeleted : 0;
            model.messages.Add(*record);
        }
        host.Create(IDD_WIZARD_FRAME, nullptr);
        list.SetMailDocument(&doc);
        list.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, RECT{0, 0, 640, 300}, &host, 1060);
        for (int kind : {MAIL_COLUMN_SENDER, MAIL_COLUMN_SUBJECT, MAIL_COLUMN_SIZE, MAIL_COLUMN_DATE})
            list.AddColumn(0, kind, 100);
        if (const char* path = getenv("MAIL_LIST_BENCH_TSV"))
            WriteCells(path);
    }
    ~Fixture()
    {
        list.SetMailDocument(nullptr);
        host.DestroyWindow();
        doc.SetMailModel(nullptr);
    }
    void WriteCells(const char* path)
    {
        list.SetView(kMailViewAll);
        FILE* out = fopen(path, "w");
        if (!out)
            return;
        char cell[300];
        for (int row = 0; row < (int)list.Rows().size(); ++row)
            for (int kind : {MAIL_COLUMN_SENDER, MAIL_COLUMN_SUBJECT, MAIL_COLUMN_SIZE, MAIL_COLUMN_DATE}) {
                list.GetCellText(row, kind, cell, sizeof cell);
                fprintf(out, "%s%c", cell, kind == MAIL_COLUMN_DATE ? '\n' : '\t');
            }
        fclose(out);
    }
};

// Kept to the end of the process: its windows must not outlive the
// application, which static destruction would not ensure.
Fixture& Shared()
{
    static Fixture* fixture = new Fixture;
    return *fixture;
}

void BM_SetViewAll(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.list.SetView(kMailViewAll));
    state.SetItemsProcessed(state.iterations() * RecordCount());
}
BENCHMARK(BM_SetViewAll)->Unit(benchmark::kMillisecond);

// SetView(0) and a sort by one column, as a click on a fresh view does.
void BM_SetViewAndSort(benchmark::State& state)
{
    Fixture& f = Shared();
    const int kind = (int)state.range(0);
    for (auto _ : state) {
        f.list.SetView(kMailViewAll);
        SortMailRows(f.list.Rows(), kind, 1);
        benchmark::DoNotOptimize(f.list.Rows().data());
    }
    state.SetLabel(kind == MAIL_COLUMN_SENDER    ? "sender"
                   : kind == MAIL_COLUMN_SUBJECT ? "subject"
                   : kind == MAIL_COLUMN_SIZE    ? "size"
                                                 : "date");
}
BENCHMARK(BM_SetViewAndSort)
    ->Arg(MAIL_COLUMN_SENDER)
    ->Arg(MAIL_COLUMN_SUBJECT)
    ->Arg(MAIL_COLUMN_SIZE)
    ->Arg(MAIL_COLUMN_DATE)
    ->Unit(benchmark::kMillisecond);

} // namespace
