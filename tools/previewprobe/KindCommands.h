// previewprobe kind and render: the preview window's kind test and render
// operations over one record of a document.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>
#include <vector>

class CCorvessaDoc;
class CFileRecord;

// The Office, HWP and MPEG services the program registers.
void RegisterPreviewProbeServices();
// kind: the kind, width, height, make, model and Office sub-kind, one
// "key<TAB>value" line each. clusters may be empty (the record is opened
// by itself).
int RunKindCommand(CCorvessaDoc* document, CFileRecord* record, std::vector<DWORD>& clusters);
// render --mode previewer|view|thumb: the result, kind and bitmap size;
// the bitmap written to out as PNG when there is one.
int RunRenderCommand(CCorvessaDoc* document, CFileRecord* record, std::vector<DWORD>& clusters,
                     const std::string& mode, const std::string& out);
