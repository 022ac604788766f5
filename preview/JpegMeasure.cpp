#include "preview/PictureMeasures.h"

#include "engine/EntryReader.h"
#include "preview/JpegSource.h"

namespace {
// After rows were decoded, an error this far in still gives a usable length.
const ULONGLONG kTrustedAfterError = 1048576;
}

ULONGLONG MeasureJpegLength(CEntryReader* reader, int* complete)
{
    int scratch;
    int& done = complete ? *complete : scratch;
    done = 1;
    if (!reader) {
        done = 0;
        return 0;
    }
    reader->Seek(0);
    jpeg_decompress_struct cinfo;
    JpegErrorRecord error;
    cinfo.err = JpegErrorSetup(&error);
    volatile bool decoded = false;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        ULONGLONG position = reader->GetPosition();
        if (decoded && position > kTrustedAfterError)
            return position > JPEG_READ_LIMIT ? JPEG_READ_LIMIT : position;
        done = 0;
        return position;
    }
    jpeg_create_decompress(&cinfo);
    JpegSourceFromStream(&cinfo, reader);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    JSAMPARRAY row = (*cinfo.mem->alloc_sarray)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                                cinfo.output_width * cinfo.output_components, 1);
    const JpegStreamSource* src = reinterpret_cast<const JpegStreamSource*>(cinfo.src);
    while (cinfo.output_scanline < cinfo.output_height && jpeg_read_scanlines(&cinfo, row, 1) > 0) {
        decoded = true;
        // Once the input has ended the rest is filler: the length is known.
        if (src->ended) {
            jpeg_abort_decompress(&cinfo);
            jpeg_destroy_decompress(&cinfo);
            return reader->GetPosition();
        }
    }
    jpeg_finish_decompress(&cinfo);
    // The end-of-image marker was the last byte taken: what the last fill
    // read behind it belongs to the next file.
    ULONGLONG end = reader->GetPosition();
    if (!src->ended && src->pub.bytes_in_buffer <= end)
        end -= src->pub.bytes_in_buffer;
    jpeg_destroy_decompress(&cinfo);
    return end;
}

int JpegImageSize(CEntryReader* reader, int* width, int* height)
{
    if (!reader)
        return 0;
    reader->Seek(0);
    jpeg_decompress_struct cinfo;
    JpegErrorRecord error;
    cinfo.err = JpegErrorSetup(&error);
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    JpegSourceFromStream(&cinfo, reader);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    if (width)
        *width = (int)cinfo.output_width;
    if (height)
        *height = (int)cinfo.output_height;
    jpeg_abort_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}
