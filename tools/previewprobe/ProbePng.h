// The probes' PNG output: fast compression, so that the probes' timings
// measure the decoders rather than the PNG writer.
#pragma once

#include <QImage>
#include <QString>

#include <string>

inline bool SaveProbePng(const QImage& image, const std::string& path)
{
    // Qt maps a PNG quality of 80 to zlib's compression level 1.
    return !image.isNull() && image.save(QString::fromUtf8(path.c_str()), "PNG", 80);
}
