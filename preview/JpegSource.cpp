#include "preview/JpegSource.h"

#include "engine/EntryReader.h"
#include "platform/win32/DebugOutput.h"

#include <jerror.h>

#include <string>

namespace {
// Status of a record found by the carving scan: its size is an estimate.
const LONG kCarvedStatus = 2;

void OutputToDebugSink(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    std::string line = "JPEG: ";
    line += text;
    line += "\n";
    OutputDebugStringA(line.c_str());
}

void InitSource(j_decompress_ptr cinfo)
{
    reinterpret_cast<JpegStreamSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    JpegStreamSource* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    CEntryReader* reader = src->reader;
    const ULONGLONG position = reader->GetPosition();
    size_t got = 0;
    bool open = position <= JPEG_READ_LIMIT;
    if (open && reader->GetEntryStatus() != kCarvedStatus && position > reader->GetSize() + JPEG_READ_PAST_SIZE)
        open = false;
    if (open)
        got = (size_t)reader->Read(src->buffer, JPEG_READ_UNIT);
    if (got == 0) {
        if (src->startOfFile)
            ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->buffer[0] = (JOCTET)0xFF;
        src->buffer[1] = (JOCTET)JPEG_EOI;
        got = 2;
        src->ended = TRUE;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = got;
    src->startOfFile = FALSE;
    return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    while ((size_t)count > src->bytes_in_buffer) {
        count -= (long)src->bytes_in_buffer;
        (*src->fill_input_buffer)(cinfo);
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= (size_t)count;
}

void TermSource(j_decompress_ptr)
{
}
}

jpeg_error_mgr* JpegErrorSetup(JpegErrorRecord* record)
{
    jpeg_error_mgr* err = jpeg_std_error(&record->pub);
    err->error_exit = JpegErrorExit;
    err->output_message = OutputToDebugSink;
    return err;
}

void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorRecord*>(cinfo->err)->jump, 1);
}

void JpegSourceFromStream(j_decompress_ptr cinfo, CEntryReader* reader)
{
    if (!cinfo->src) {
        JpegStreamSource* src = static_cast<JpegStreamSource*>(
            (*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, sizeof(JpegStreamSource)));
        src->buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)((j_common_ptr)cinfo, JPOOL_PERMANENT, JPEG_READ_UNIT * sizeof(JOCTET)));
        cinfo->src = &src->pub;
    }
    JpegStreamSource* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    src->pub.init_source = InitSource;
    src->pub.fill_input_buffer = FillInputBuffer;
    src->pub.skip_input_data = SkipInputData;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = TermSource;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->reader = reader;
    src->startOfFile = TRUE;
    src->ended = FALSE;
    cinfo->mem->max_memory_to_use = JPEG_MEMORY_LIMIT;
}
