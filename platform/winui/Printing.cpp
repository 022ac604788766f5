/*
 * Prints by drawing into an off-screen page bitmap and painting each finished page into a PDF
 * through Qt. CreateDC makes a memory DC and registers a PrintJob under it; StartDoc opens the
 * PDF, StartPage blanks the bitmap, EndPage copies it out and EndDoc closes the file. The job
 * stays registered afterwards, so another StartDoc can follow, until ForgetPrinterDC removes it.
 * One lock guards the job map and the default output path.
 */
#include "platform/winui/Printing.h"

#include "platform/winui/DcImpl.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

namespace {

struct PrintJob {
    std::string output;
    HBITMAP page = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    std::unique_ptr<QPdfWriter> writer;
    // Declared after writer so that it is destroyed first: a painter must not outlive the device
    // it paints on.
    std::unique_ptr<QPainter> painter;
    int pages = 0;
    bool inPage = false;
};

std::mutex g_lock;
std::map<HDC, std::unique_ptr<PrintJob>> g_jobs;
std::string g_output;

// The caller must hold g_lock, and the pointer may be used only while it is held, since
// ForgetPrinterDC can erase the job.
PrintJob* JobOf(HDC dc)
{
    auto it = g_jobs.find(dc);
    return it == g_jobs.end() ? nullptr : it->second.get();
}

void ClearPage(HDC dc)
{
    RECT r{0, 0, PRINTER_PAGE_WIDTH, PRINTER_PAGE_HEIGHT};
    HBRUSH white = (HBRUSH)::GetStockObject(WHITE_BRUSH);
    ::FillRect(dc, &r, white);
}

} // namespace

namespace winui {

void SetPrinterOutput(const std::string& pdfPath)
{
    std::lock_guard<std::mutex> hold(g_lock);
    g_output = pdfPath;
}

std::string PrinterOutput()
{
    std::lock_guard<std::mutex> hold(g_lock);
    return g_output;
}

bool IsPrinterDC(HDC dc)
{
    std::lock_guard<std::mutex> hold(g_lock);
    return JobOf(dc) != nullptr;
}

void ForgetPrinterDC(HDC dc)
{
    std::unique_ptr<PrintJob> job;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = g_jobs.find(dc);
        if (it == g_jobs.end())
            return;
        // The job is moved out under the lock and torn down after it is released, so the GDI calls
        // below run without g_lock.
        job = std::move(it->second);
        g_jobs.erase(it);
    }
    if (job->painter)
        job->painter->end();
    // The page bitmap has to leave the DC before it can be deleted.
    if (job->oldBitmap)
        ::SelectObject(dc, job->oldBitmap);
    if (job->page)
        ::DeleteObject(job->page);
}

} // namespace winui

HDC CreateDC(LPCSTR, LPCSTR, LPCSTR output, const void*)
{
    // Without an output argument the path from SetPrinterOutput is used; if that is empty too, no
    // DC is made.
    const std::string target = output ? std::string(output) : winui::PrinterOutput();
    if (target.empty())
        return nullptr;
    HDC screen = ::GetDC(nullptr);
    HDC dc = ::CreateCompatibleDC(screen);
    HBITMAP page = dc ? ::CreateCompatibleBitmap(screen, PRINTER_PAGE_WIDTH, PRINTER_PAGE_HEIGHT) : nullptr;
    ::ReleaseDC(nullptr, screen);
    if (!page) {
        if (dc)
            ::DeleteDC(dc);
        return nullptr;
    }
    auto job = std::make_unique<PrintJob>();
    job->output = target;
    job->page = page;
    job->oldBitmap = ::SelectObject(dc, page);
    ClearPage(dc);
    std::lock_guard<std::mutex> hold(g_lock);
    g_jobs[dc] = std::move(job);
    return dc;
}

int StartDoc(HDC dc, const DOCINFO* info)
{
    std::lock_guard<std::mutex> hold(g_lock);
    PrintJob* job = JobOf(dc);
    // An existing writer means a document is already open on this DC.
    if (!job || job->writer)
        return SP_ERROR;
    if (info && info->lpszOutput)
        job->output = info->lpszOutput;
    job->writer = std::make_unique<QPdfWriter>(QString::fromStdString(job->output));
    // At 96 units per inch and with no margins, one bitmap pixel is one painter unit, counted from
    // the corner of the sheet.
    job->writer->setResolution(96);
    job->writer->setPageSize(QPageSize(QPageSize::A4));
    job->writer->setPageMargins(QMarginsF(0, 0, 0, 0));
    if (info && info->lpszDocName)
        job->writer->setTitle(QString::fromLocal8Bit(info->lpszDocName));
    job->painter = std::make_unique<QPainter>();
    if (!job->painter->begin(job->writer.get())) {
        // Clearing both puts the job back to having no open document, so StartDoc can be tried
        // again.
        job->painter.reset();
        job->writer.reset();
        return SP_ERROR;
    }
    job->pages = 0;
    return 1;
}

int StartPage(HDC dc)
{
    {
        std::lock_guard<std::mutex> hold(g_lock);
        PrintJob* job = JobOf(dc);
        if (!job || !job->painter || job->inPage)
            return SP_ERROR;
        job->inPage = true;
    }
    ClearPage(dc);
    return 1;
}

int EndPage(HDC dc)
{
    std::lock_guard<std::mutex> hold(g_lock);
    PrintJob* job = JobOf(dc);
    if (!job || !job->painter || !job->inPage)
        return SP_ERROR;
    HDC__* d = winui::DcOf(dc);
    if (!d)
        return SP_ERROR;
    // Pending drawing must reach the image before it is read.
    winui::FlushDc(d);
    const QImage* page = winui::DcTarget(d);
    if (!page)
        return SP_ERROR;
    // The PDF opens with its first page in place, so a new one is needed only from the second on:
    // three pages take two newPage calls.
    if (job->pages > 0 && !job->writer->newPage())
        return SP_ERROR;
    job->painter->drawImage(QPoint(0, 0), *page);
    ++job->pages;
    job->inPage = false;
    return 1;
}

int EndDoc(HDC dc)
{
    std::lock_guard<std::mutex> hold(g_lock);
    PrintJob* job = JobOf(dc);
    if (!job || !job->painter)
        return SP_ERROR;
    // Ending the painter completes the PDF, so it comes before the writer is destroyed.
    const bool ended = job->painter->end();
    job->painter.reset();
    job->writer.reset();
    job->inPage = false;
    return ended ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc)
{
    std::string output;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        PrintJob* job = JobOf(dc);
        if (!job)
            return SP_ERROR;
        if (job->painter)
            job->painter->end();
        job->painter.reset();
        job->writer.reset();
        job->inPage = false;
        // The path is copied because the job must not be touched once the lock is released; the
        // file is removed after its writer has closed it.
        output = job->output;
    }
    std::remove(output.c_str());
    return 1;
}
