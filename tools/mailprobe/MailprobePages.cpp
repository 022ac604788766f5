// mailprobe pages FILE [CANCEL-MS]: the wizard's mail task over one file,
// timed: the scan page reads the store, then the result page shows the
// list. With CANCEL-MS the scan page's Cancel is clicked that long after
// the scan started, and the time until the page handed over is reported.
#include "tools/mailprobe/MailprobeScreen.h"

#include "engine/CorvessaDoc.h"
#include "mail/recovery/MailResultPage.h"
#include "mail/recovery/MailScanPage.h"
#include "mail/stores/MailResultModel.h"
#include "platform/afx/ui/Dialog.h"
#include "resources/resource.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

// The frame's part: the page protocol, and the Cancel click on a timer that
// the scan's own message pumping delivers.
class CPagesFrame : public CDialog {
public:
    static constexpr UINT_PTR kCancelTimer = 77;
    CMailScanPage* scan = nullptr;
    bool handedOver = false;
    Clock::time_point handOver;
    Clock::time_point cancelled;
    bool cancelClicked = false;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (wParam == 0 && lParam == CMailScanPage::IDC_SEARCH) {
            handedOver = true;
            handOver = Clock::now();
            return TRUE;
        }
        return CDialog::OnCommand(wParam, lParam);
    }
    BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override
    {
        if (message == WM_TIMER && wParam == kCancelTimer) {
            KillTimer(kCancelTimer);
            if (scan && !handedOver) {
                cancelled = Clock::now();
                cancelClicked = true;
                scan->SendMessage(WM_COMMAND, MAKEWPARAM(CMailScanPage::IDC_CANCEL_SCAN, BN_CLICKED), 0);
            }
            *result = 0;
            return TRUE;
        }
        return CDialog::OnWndMsg(message, wParam, lParam, result);
    }
};

} // namespace

int PagesCommand(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
        return 2;
    const int cancelMs = argc == 4 ? atoi(argv[3]) : -1;
    return RunOnMailScreen(argv[2], false, [&](ProbeHost&, CCorvessaDoc& doc, CMailResultModel& model) {
        doc.m_entryReader.SetVolume(doc.m_volume);
        if (!doc.m_entryReader.Open(&doc.m_currentRecord, FALSE, TRUE))
            return 1;
        CPagesFrame frame;
        if (!frame.Create(IDD_WIZARD_FRAME, nullptr))
            return 1;
        frame.ShowWindow(SW_SHOW);
        auto scan = std::make_unique<CMailScanPage>();
        frame.scan = scan.get();
        if (!scan->Create(CMailScanPage::IDD, &frame))
            return 1;
        const Clock::time_point start = Clock::now();
        scan->ShowWindow(SW_SHOW);
        if (cancelMs >= 0)
            frame.SetTimer(CPagesFrame::kCancelTimer, (UINT)cancelMs);
        MSG msg;
        while (!frame.handedOver && GetMessage(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        scan->DestroyWindow();
        scan.reset();
        auto result = std::make_unique<CMailResultPage>(IDD_PAGE_MAIL_RESULT, &frame);
        if (!result->Create(IDD_PAGE_MAIL_RESULT, &frame))
            return 1;
        result->ShowWindow(SW_SHOW);
        result->m_list.UpdateWindow();
        const Clock::time_point shown = Clock::now();
        printf("messages\t%d\nrows\t%d\nscan\t%.3f\nlist shown\t%.3f\n", model.messages.GetCount(),
               result->m_list.GetItemCount(), Seconds(start, frame.handOver), Seconds(start, shown));
        if (frame.cancelClicked)
            printf("cancel latency\t%.3f\n", Seconds(frame.cancelled, frame.handOver));
        result->DestroyWindow();
        result.reset();
        frame.DestroyWindow();
        return 0;
    });
}
