// One page scroll of a million-row owner-data report list: the scroll
// message and the repaint it causes, which asks the parent for the rows shown.
#include "platform/winui/ListViewDefs.h"
#include "platform/winui/UiLayer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Counts the rows and cells the list asks its parent for. List builds the parent and the list once
// and lets the first paints finish; the benchmark then scrolls by a page and forces the repaint,
// during which the list calls back into ParentProc for text and state. The counter is reset after
// that setup, so the average per scroll covers the benchmark loop alone.
long g_asked = 0;

LRESULT CALLBACK ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFO) {
        auto* di = reinterpret_cast<NMLVDISPINFO*>(lParam);
        ++g_asked;
        // The text is written into the list's own buffer and cut to its size, and just when the
        // mask asks for text.
        if ((di->item.mask & LVIF_TEXT) && di->item.pszText && di->item.cchTextMax > 0)
            snprintf(di->item.pszText, (size_t)di->item.cchTextMax, "%s %d", di->item.iSubItem ? "Cell" : "File",
                     di->item.iItem);
        if (di->item.iSubItem == 0) {
            di->item.mask |= LVIF_STATE;
            di->item.stateMask = LVIS_STATEIMAGEMASK;
            // State images count from 1: even rows get image 1, unchecked, and odd rows image 2,
            // checked, so both kinds of box are drawn.
            di->item.state = INDEXTOSTATEIMAGEMASK((di->item.iItem & 1) + 1);
        }
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

HWND List()
{
    static HWND list = [] {
        // The final 0 keeps a platform that is already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // Qt keeps referring to argc and argv for as long as the application lives, hence the
        // statics.
        static int argc = 1;
        static char arg0[] = "bench";
        static char* argv[] = {arg0, nullptr};
        winui::StartUi(argc, argv);
        winui::RegisterListViewClasses();
        WNDCLASS wc{};
        wc.lpfnWndProc = ParentProc;
        wc.lpszClassName = "ListBenchParent";
        RegisterClass(&wc);
        HWND parent = CreateWindowEx(0, "ListBenchParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr,
                                     nullptr, nullptr);
        HWND l = CreateWindowEx(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 640, 480,
                                parent, (HMENU)1, nullptr, nullptr);
        SendMessage(l, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                    LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES);
        const char* heads[] = {"Name", "Size", "Type", "Date", "Path"};
        for (int c = 0; c < 5; ++c) {
            LVCOLUMN col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = 120;
            col.pszText = const_cast<LPSTR>(heads[c]);
            SendMessage(l, LVM_INSERTCOLUMN, (WPARAM)c, (LPARAM)&col);
        }
        // An owner-data list is given a count and no items; the contents come from ParentProc as
        // rows are drawn.
        SendMessage(l, LVM_SETITEMCOUNT, 1000000, 0);
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(); // shown and exposed: repaints run at once
        UpdateWindow(l);
        return l;
    }();
    return list;
}

void BM_OwnerDataPageScroll(benchmark::State& state)
{
    HWND list = List();
    int page = (int)SendMessage(list, LVM_GETCOUNTPERPAGE, 0, 0);
    g_asked = 0;
    for (auto _ : state) {
        // Goes back to the top before the end is reached, so that each timed scroll moves a full
        // page. With 20 rows to a page this happens at row 999,960. The jump and its repaint are
        // not timed.
        if (SendMessage(list, LVM_GETTOPINDEX, 0, 0) + 2 * page >= 1000000) {
            state.PauseTiming();
            SendMessage(list, WM_VSCROLL, SB_TOP, 0);
            UpdateWindow(list);
            state.ResumeTiming();
        }
        SendMessage(list, WM_VSCROLL, SB_PAGEDOWN, 0);
        // Paints at once, so the repaint falls inside the iteration that caused it.
        UpdateWindow(list);
    }
    state.counters["rows_per_page"] = page;
    state.counters["asked_per_scroll"] = benchmark::Counter((double)g_asked / (double)state.iterations());
}
BENCHMARK(BM_OwnerDataPageScroll)->Unit(benchmark::kMillisecond);

} // namespace
