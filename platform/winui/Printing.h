// Printing into PDF files. A printer DC draws on a page bitmap of an A4
// sheet at 96 pixels per inch (portrait, no margins); every ended page goes
// into the document's PDF file, which is complete when the document ends.
#pragma once

#include "platform/winui/Gdi.h"

#include <string>

struct DOCINFO {
    int cbSize;
    LPCSTR lpszDocName;
    LPCSTR lpszOutput; // the PDF file; null: the DC's output
    LPCSTR lpszDatatype;
    DWORD fwType;
};
typedef DOCINFO DOCINFOA;

#define PRINTER_PAGE_WIDTH 794
#define PRINTER_PAGE_HEIGHT 1123

// driver and device are ignored; output null: the printer output set below
// (no DC when none is set).
HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR output, const void* devMode);
// A print job id (> 0), SP_ERROR (-1) on failure.
int StartDoc(HDC dc, const DOCINFO* info);
int StartPage(HDC dc);
int EndPage(HDC dc);
int EndDoc(HDC dc);
int AbortDoc(HDC dc);
#define SP_ERROR (-1)

namespace winui {
// The file the default printer writes (empty: no printer).
void SetPrinterOutput(const std::string& pdfPath);
std::string PrinterOutput();
bool IsPrinterDC(HDC dc);
// Called by DeleteDC: ends an unfinished job without writing it.
void ForgetPrinterDC(HDC dc);
} // namespace winui
