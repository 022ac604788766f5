#include "preview/mpeg/MpegDecode.h"

#include "platform/win32/Modules.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <mutex>
#include <cstring>

namespace {

struct Callbacks {
    std::atomic<MpegResetProc> reset{nullptr};
    std::atomic<MpegReadProc> read{nullptr};
    std::atomic<MpegSeekProc> seek{nullptr};
    std::atomic<MpegSizeProc> size{nullptr};
};
Callbacks theCallbacks;

// Bounds of one look at a stream: what the demuxer may read to learn the
// stream, and the packets read before a first frame must have come.
const int64_t kProbeBytes = 1 << 20;
const int kMaxPackets = 2048;
const int kIoBufferBytes = 32768;
const int kMaxWidth = 5000, kMaxHeight = 3000;

struct Stream {
    void* handle;
    MpegReadProc read;
    MpegSeekProc seek;
    MpegSizeProc size;
};

int ReadPacket(void* opaque, uint8_t* buffer, int count)
{
    auto* s = static_cast<Stream*>(opaque);
    DWORD got = 0;
    if (count <= 0 || !s->read(s->handle, buffer, (DWORD)count, &got) || got == 0)
        return AVERROR_EOF;
    return (int)(got > (DWORD)count ? (DWORD)count : got);
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* s = static_cast<Stream*>(opaque);
    DWORD shifted = 0;
    const int64_t size = (int64_t)s->size(s->handle, &shifted);
    if (whence & AVSEEK_SIZE)
        return size;
    whence &= ~AVSEEK_FORCE;
    int64_t target;
    switch (whence) {
    case SEEK_SET:
        target = offset;
        break;
    case SEEK_CUR:
        target = (int64_t)s->seek(s->handle, 0, 0, 1) + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return -1;
    }
    if (target < 0 || target > 0x7FFFFFFF)
        return -1;
    return (int64_t)s->seek(s->handle, (LONG)target, 0, 0);
}

// The decoding of one call, released in every case.
class CFirstFrame {
public:
    ~CFirstFrame()
    {
        sws_freeContext(m_scale);
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_codec);
        avformat_close_input(&m_format);
        if (m_io) {
            av_freep(&m_io->buffer);
            avio_context_free(&m_io);
        }
    }

    // The first decoded frame of the stream's video, or null.
    const AVFrame* Decode(Stream* stream)
    {
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
        if (!buffer)
            return nullptr;
        m_io = avio_alloc_context(buffer, kIoBufferBytes, 0, stream, ReadPacket, nullptr, SeekPacket);
        if (!m_io) {
            av_free(buffer);
            return nullptr;
        }
        m_format = avformat_alloc_context();
        if (!m_format)
            return nullptr;
        m_format->pb = m_io;
        m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
        m_format->probesize = kProbeBytes;
        m_format->format_probesize = kProbeBytes;
        m_format->max_analyze_duration = 0;
        if (av_opt_set(m_format, "format_whitelist", "mpeg,mpegvideo", 0) < 0 ||
            av_opt_set(m_format, "codec_whitelist", "mpeg1video,mpeg2video", 0) < 0)
            return nullptr;
        if (avformat_open_input(&m_format, nullptr, nullptr, nullptr) < 0) {
            m_format = nullptr; // freed by the failed open
            return nullptr;
        }
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_packet || !m_frame)
            return nullptr;
        // Program streams announce their streams with their packets: the
        // decoder opens at the first video packet.
        bool flushing = false;
        for (int packets = 0; packets < kMaxPackets;) {
            if (m_codec) {
                const int got = avcodec_receive_frame(m_codec, m_frame);
                if (got == 0)
                    return m_frame;
                if (got != AVERROR(EAGAIN) || flushing)
                    return nullptr;
            } else if (flushing) {
                return nullptr;
            }
            const int read = av_read_frame(m_format, m_packet);
            if (read < 0) {
                flushing = true;
                if (m_codec)
                    avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            ++packets;
            if (!m_codec && !OpenDecoder(m_packet->stream_index)) {
                av_packet_unref(m_packet);
                continue;
            }
            if (m_packet->stream_index == m_video) {
                const int sent = avcodec_send_packet(m_codec, m_packet);
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    av_packet_unref(m_packet);
                    return nullptr;
                }
            }
            av_packet_unref(m_packet);
        }
        return nullptr;
    }

    // Opens the decoder when the stream is MPEG-1 or MPEG-2 video.
    bool OpenDecoder(int index)
    {
        if (index < 0 || (unsigned)index >= m_format->nb_streams)
            return false;
        const AVCodecParameters* parameters = m_format->streams[index]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO ||
            (parameters->codec_id != AV_CODEC_ID_MPEG1VIDEO && parameters->codec_id != AV_CODEC_ID_MPEG2VIDEO))
            return false;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (!decoder)
            return false;
        m_codec = avcodec_alloc_context3(decoder);
        if (!m_codec || avcodec_parameters_to_context(m_codec, parameters) < 0) {
            avcodec_free_context(&m_codec);
            return false;
        }
        // One thread: the preview decodes on the caller's thread only.
        m_codec->thread_count = 1;
        if (avcodec_open2(m_codec, decoder, nullptr) < 0) {
            avcodec_free_context(&m_codec);
            return false;
        }
        m_video = index;
        return true;
    }

    // The frame as bottom-up 24-bit BGR rows of stride bytes. The scaler
    // writes past a row's end, so it writes into a padded image of its own
    // and the rows are copied from there.
    bool WriteBgr(const AVFrame* frame, uint8_t* out, int stride)
    {
        m_scale = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                 frame->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!m_scale)
            return false;
        uint8_t* planes[4] = {};
        int strides[4] = {};
        if (av_image_alloc(planes, strides, frame->width, frame->height + 1, AV_PIX_FMT_BGR24, 64) < 0)
            return false;
        const bool ok =
            sws_scale(m_scale, frame->data, frame->linesize, 0, frame->height, planes, strides) == frame->height;
        if (ok) {
            const size_t rowBytes = (size_t)frame->width * 3;
            for (int y = 0; y < frame->height; ++y)
                memcpy(out + (size_t)stride * (frame->height - 1 - y), planes[0] + (size_t)strides[0] * y, rowBytes);
        }
        av_freep(&planes[0]);
        return ok;
    }

private:
    AVIOContext* m_io = nullptr;
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
    SwsContext* m_scale = nullptr;
    int m_video = -1;
};

void PutDword(BYTE* info, int offset, DWORD v)
{
    memcpy(info + offset, &v, 4);
}

} // namespace

int SetmpegvFile(MpegResetProc reset, MpegReadProc read, MpegSeekProc seek, MpegSizeProc size, MpegCloseProc)
{
    theCallbacks.reset = reset;
    theCallbacks.read = read;
    theCallbacks.seek = seek;
    theCallbacks.size = size;
    return 1;
}

int GetMPEGInfo(void* handle, BYTE* info, BYTE*)
{
    Stream stream{handle, theCallbacks.read, theCallbacks.seek, theCallbacks.size};
    MpegResetProc reset = theCallbacks.reset;
    if (!info || !reset || !stream.read || !stream.seek || !stream.size)
        return 0;
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    reset(handle);
    CFirstFrame decoding;
    const AVFrame* frame = decoding.Decode(&stream);
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->width > kMaxWidth || frame->height > kMaxHeight)
        return 0;
    const int stride = (frame->width * 3 + 3) & ~3;
    const DWORD image = (DWORD)stride * (DWORD)frame->height;
    BYTE* header = info + MPEG_INFO_HEADER;
    memset(header, 0, 40);
    PutDword(info, MPEG_INFO_HEADER, 40);
    PutDword(info, MPEG_INFO_WIDTH, (DWORD)frame->width);
    PutDword(info, MPEG_INFO_HEIGHT, (DWORD)frame->height);
    const WORD planes = 1, bits = 24;
    memcpy(header + 12, &planes, 2);
    memcpy(header + 14, &bits, 2);
    PutDword(info, MPEG_INFO_HEADER + 20, image);
    DWORD given = 0;
    memcpy(&given, info + MPEG_INFO_BUFFER, 4);
    if (!given)
        return 1;
    uint64_t address = 0, capacity = 0;
    memcpy(&address, info + MPEG_INFO_BUFFER_ADDRESS, 8);
    memcpy(&capacity, info + MPEG_INFO_BUFFER_CAPACITY, 8);
    if (!address || capacity < image)
        return 0;
    return decoding.WriteBgr(frame, reinterpret_cast<uint8_t*>((uintptr_t)address), stride) ? 1 : 0;
}

void RegisterMpegDecodeModule()
{
    RegisterModule(MPEG_MODULE_NAME,
                   {{"SetmpegvFile", ModuleProc(SetmpegvFile)}, {"GetMPEGInfo", ModuleProc(GetMPEGInfo)}});
}

void UnregisterMpegDecodeModule()
{
    UnregisterModule(MPEG_MODULE_NAME);
}
