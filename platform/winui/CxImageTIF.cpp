/*
 * Decodes a TIFF from a CxFile by giving libtiff a set of client callbacks in place of a file
 * name. Decode opens the handle with its own silent error handler and allocation limit, has
 * libtiff render the image top row first into m_pixels, and then reorders the colour bytes. The
 * CxFile stays the caller's: CloseProc leaves it open.
 */
#include "platform/winui/CxFile.h"
#include "platform/winui/CxImage.h"

#include <tiffio.h>

#include <mutex>

namespace {

// The largest block libtiff may allocate at once for a strip or tile.
const tmsize_t kMaxDecodeAllocation = (tmsize_t)256 << 20;

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    if (size <= 0)
        return 0;
    return (tmsize_t)static_cast<CxFile*>(handle)->Read(buffer, 1, (size_t)size);
}

tmsize_t WriteProc(thandle_t, void*, tmsize_t)
{
    return 0;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    auto* file = static_cast<CxFile*>(handle);
    // The file interface seeks by 32-bit offsets.
    const auto signedOffset = (long long)offset;
    // Offsets beyond 32 bits are refused here, as the cast to LONG below would cut them.
    if (signedOffset > 0x7FFFFFFFll || signedOffset < -0x7FFFFFFFll)
        return (toff_t)-1;
    file->Seek((LONG)signedOffset, whence);
    // Reports the position the file really has, so libtiff notices a seek that did not arrive.
    return (toff_t)(DWORD)file->Tell();
}

int CloseProc(thandle_t)
{
    return 0;
}

toff_t SizeProc(thandle_t handle)
{
    return (toff_t)(DWORD)static_cast<CxFile*>(handle)->Size();
}

int MapProc(thandle_t, void**, toff_t*)
{
    // Zero tells libtiff that there is no mapping, so it reads through ReadProc.
    return 0;
}

void UnmapProc(thandle_t, void*, toff_t) {}

int QuietError(TIFF*, void*, const char*, const char*, va_list)
{
    // A nonzero result keeps libtiff from passing the error on to its process-wide handler.
    return 1;
}

} // namespace

void CxImageTIF::SwitchWarningsOff()
{
    static std::once_flag once;
    std::call_once(once, [] { TIFFSetWarningHandler(nullptr); });
}

bool CxImageTIF::Decode(CxFile* file)
{
    Destroy();
    if (!file)
        return false;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return false;
    // Errors of this handle go nowhere; the result says it failed.
    TIFFOpenOptionsSetErrorHandlerExtR(options, QuietError, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxDecodeAllocation);
    TIFF* tif = TIFFClientOpenExt("kit", "rm", (thandle_t)file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                  MapProc, UnmapProc, options);
    // The options are needed just for the open, so they are freed whether it worked or not.
    TIFFOpenOptionsFree(options);
    if (!tif)
        return false;
    bool ok = false;
    uint32_t width = 0, height = 0;
    char message[1024];
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) && TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) &&
        TIFFRGBAImageOK(tif, message) && Allocate(width, height)) {
        ok = TIFFReadRGBAImageOriented(tif, width, height, m_pixels.get(), ORIENTATION_TOPLEFT, 0) != 0;
        if (ok) {
            // libtiff's 0xAABBGGRR to 0xAARRGGBB.
            uint16_t extra = 0;
            uint16_t* kinds = nullptr;
            m_hasAlpha = TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0;
            uint32_t* p = m_pixels.get();
            // Swaps red and blue in place and keeps alpha and green: 0x80112233 becomes
            // 0x80332211.
            for (size_t i = 0, n = (size_t)width * height; i < n; ++i)
                p[i] = (p[i] & 0xFF00FF00u) | ((p[i] & 0xFF) << 16) | ((p[i] >> 16) & 0xFF);
        }
    }
    TIFFClose(tif);
    if (!ok)
        Destroy();
    return ok;
}
