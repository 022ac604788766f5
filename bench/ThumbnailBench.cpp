// Thumbnails per second: the list view's thumbnail thread drawing 1,000
// records of 1,024 x 768 BMPs (ten pictures, each recorded a hundred times)
// on a FAT image. The folder holding f.img comes from THUMB_BENCH_DIR, as
// bench/thumbnail-bench.sh makes it.
#include "core/DiskVolume.h"
#include "engine/CorvessaDoc.h"
#include "engine/FileRecordList.h"
#include "platform/win32/TestDrives.h"
#include "platform/winui/test/TestHooks.h"
#include "wizard/ThumbnailWorker.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const int kThumbnails = 1000;

struct Fixture {
    std::unique_ptr<ScopedDriveTable> drives;
    CCorvessaDoc doc;
    CFileRecordList root;
    bool ready = false;

    // Each step that fails returns early and leaves ready false, which the benchmark reports as a
    // skip. The drive table has to be in place before the source is opened, since S: is defined
    // there.
    Fixture()
    {
        const char* dir = std::getenv("THUMB_BENCH_DIR");
        if (!dir)
            return;
        winui::test::EnsureApplication();
        drives = std::make_unique<ScopedDriveTable>(std::string(dir) + "/drives.conf",
                                                    std::string("drive S folder=") + dir);
        if (!doc.OnNewDocument())
            return;
        doc.m_engine.SetSource(SOURCE_DISK_IMAGE, -1, "S:\\f.img");
        CDiskVolume* v = doc.m_engine.GetVolume();
        v->ResetSourceState(FALSE);
        if (!v->OpenSource("S:\\f.img", SOURCE_DISK_IMAGE) || !v->LoadAllocationTables())
            return;
        // The document gets the volume only once its allocation tables are loaded, and the folder
        // is listed after that.
        doc.m_volume = v;
        doc.FillFolderList(v->m_rootLocation, root);
        ready = root.GetCount() > 0;
    }
};

void BM_ThumbnailThread(benchmark::State& state)
{
    // Built on the first call and kept until the process ends, so repeated calls do not open the
    // image again.
    static Fixture* f = new Fixture();
    if (!f->ready) {
        state.SkipWithError("set THUMB_BENCH_DIR (bench/thumbnail-bench.sh)");
        return;
    }
    int made = 0;
    for (auto _ : state) {
        CThumbnailWorker worker;
        worker.SetTarget(nullptr, 0, &f->doc, 120, 120);
        for (int i = 0; i < kThumbnails;) {
            CThumbnailWorker::Job job;
            // Cycles through the records: with 1,000 of them each is used once. The ready check
            // guarantees a count above zero, which the remainder needs.
            job.copy = *f->root.GetAt(i % f->root.GetCount());
            job.item = i;
            // The index moves on only when the job is accepted. On a refusal the results are
            // collected, then the same item is built afresh and posted again.
            if (worker.Post(std::move(job))) {
                ++i;
                continue;
            }
            worker.WaitIdle(60000);
            for (auto& r : worker.TakeResults()) {
                made += r.bitmap != nullptr;
                // Results taken from the worker are released here, or each iteration would leave
                // its bitmaps behind.
                if (r.bitmap)
                    ::DeleteObject(r.bitmap);
            }
        }
        worker.WaitIdle(60000);
        // Collects what was still in the worker when the last job had been posted.
        for (auto& r : worker.TakeResults()) {
            made += r.bitmap != nullptr;
            if (r.bitmap)
                ::DeleteObject(r.bitmap);
        }
    }
    state.SetItemsProcessed(state.iterations() * kThumbnails);
    // Pictures really drawn per iteration; below 1,000 means that some results came back without a
    // bitmap.
    state.counters["made"] = (double)made / (double)state.iterations();
}

} // namespace

// The drawing happens on the worker's thread, so wall time is used; the main thread's CPU time
// would leave that work out.
BENCHMARK(BM_ThumbnailThread)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
