// PlaySound: finds and checks the WAVE image, then hands it to the sink.
#include "platform/win32/Sound.h"

#include "platform/win32/Files.h"
#include "platform/win32/Handle.h"
#include "platform/win32/Resources.h"
#include "platform/win32/Time.h"

#include <algorithm>
#include <cstring>

namespace {

// Plays nothing: the machine has no audio output the program uses.
class SilentSink : public ISoundSink {
public:
    bool Play(const SoundRequest&) override { return true; }
    void Stop() override {}
};

SilentSink g_silent;
std::mutex g_sinkMutex;
// Not owned. Null means g_silent takes the calls. It is read and written under g_sinkMutex, so a
// sink cannot be swapped while a sound is handed to it.
ISoundSink* g_sink = nullptr;

// Built byte by byte, so neither alignment nor the host's byte order matters. The cast keeps a top
// byte of 0x80 or more out of an int's sign bit.
DWORD Le32(const BYTE* p)
{
    return (DWORD)p[0] | (DWORD)p[1] << 8 | (DWORD)p[2] << 16 | (DWORD)p[3] << 24;
}

WORD Le16(const BYTE* p)
{
    return (WORD)(p[0] | p[1] << 8);
}

bool ReadWholeFile(const char* name, std::vector<BYTE>& out)
{
    HANDLE h = CreateFile(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD high = 0;
    DWORD size = GetFileSize(h, &high);
    // A high half other than zero means 4 GiB or more. Under 12 bytes there is no room for the
    // RIFF and WAVE marks.
    bool ok = size != INVALID_FILE_SIZE && high == 0 && size <= kMaxSoundFileSize && size >= 12;
    if (ok) {
        out.resize(size);
        DWORD got = 0;
        ok = ReadFile(h, out.data(), size, &got, nullptr) && got == size;
    }
    CloseHandle(h);
    return ok;
}

// The last step for each source: only an image that ParseWave accepts reaches a sink. The lock is
// held through IsPlaying and Play, so no other call can start a sound between the two. A sink must
// not call PlaySound or SetSoundSink from there, as the mutex is not recursive.
bool Deliver(SoundRequest& request)
{
    if (!ParseWave(request.data, request.size, &request.wave))
        return false;
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    ISoundSink* sink = g_sink ? g_sink : &g_silent;
    if ((request.flags & SND_NOSTOP) && sink->IsPlaying())
        return false;
    return sink->Play(request);
}

} // namespace

size_t RiffImageSize(const BYTE* header)
{
    if (!header || memcmp(header, "RIFF", 4) != 0)
        return 0;
    return (size_t)Le32(header + 4) + 8;
}

bool ParseWave(const BYTE* data, size_t size, WaveInfo* info)
{
    if (!data || size < 12 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    // The smaller of the bytes given and the length claimed, so bytes behind the RIFF image are
    // not read as chunks.
    size_t end = std::min<size_t>(size, (size_t)Le32(data + 4) + 8);
    WaveInfo w;
    bool haveFormat = false, haveData = false;
    size_t pos = 12;
    // Every chunk moves pos forward by at least 8 bytes.
    while (pos + 8 <= end && !(haveFormat && haveData)) {
        const BYTE* chunk = data + pos;
        size_t length = Le32(chunk + 4);
        size_t body = pos + 8;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below reach offset 15 of the body, hence the 16 bytes. The loop
            // condition keeps body at or below end, so end - body cannot wrap.
            if (length < 16 || length > end - body)
                return false;
            w.formatTag = Le16(data + body);
            w.channels = Le16(data + body + 2);
            w.samplesPerSec = Le32(data + body + 4);
            w.blockAlign = Le16(data + body + 12);
            w.bitsPerSample = Le16(data + body + 14);
            haveFormat = true;
        } else if (memcmp(chunk, "data", 4) == 0) {
            w.samples = data + body;
            w.sampleBytes = (DWORD)std::min(length, end - body);
            haveData = true;
        }
        if (length > end - body)
            break;
        // Chunks start at even offsets: a length of 5 is followed by one pad byte, so pos moves by
        // 14.
        pos = body + length + (length & 1);
    }
    if (!haveFormat || !haveData || w.channels == 0 || w.samplesPerSec == 0)
        return false;
    if (info)
        *info = w;
    return true;
}

ISoundSink* SetSoundSink(ISoundSink* sink)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    ISoundSink* previous = g_sink;
    g_sink = sink;
    return previous;
}

BOOL PlaySound(LPCSTR sound, HMODULE, DWORD flags)
{
    if (!sound || (flags & SND_PURGE)) {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        (g_sink ? g_sink : &g_silent)->Stop();
        return TRUE;
    }
    SoundRequest request;
    request.flags = flags;
    // SND_RESOURCE (0x00040004) contains the SND_MEMORY bit, so the whole mask is compared, and
    // before the SND_MEMORY test; otherwise a resource name would be read as an image.
    if ((flags & SND_RESOURCE) == SND_RESOURCE) {
        request.source = SoundSource::Resource;
        if (IS_INTRESOURCE(sound))
            request.resourceId = (WORD)(ULONG_PTR)sound;
        else
            request.name = sound;
        DWORD size = 0;
        const BYTE* data = FindResourceData("WAVE", sound, &size);
        if (!data)
            return FALSE;
        request.data = data;
        request.size = size;
        return Deliver(request) ? TRUE : FALSE;
    }
    if (flags & SND_MEMORY) {
        request.source = SoundSource::Memory;
        request.data = reinterpret_cast<const BYTE*>(sound);
        // No length comes with the pointer, so the image's own claim is used. A RIFF length of 3
        // gives 11 and is refused, as is the 0 for bytes without the mark.
        request.size = RiffImageSize(request.data);
        if (request.size < 12)
            return FALSE;
        return Deliver(request) ? TRUE : FALSE;
    }
    // SND_ALIAS_ID contains the SND_ALIAS bit as well, hence the full comparison. An integer in
    // place of a pointer cannot be read as a file name.
    if ((flags & SND_ALIAS_ID) == SND_ALIAS_ID || IS_INTRESOURCE(sound))
        return FALSE; // no system sounds
    // SND_FILENAME, or a name that is not a known alias: a file.
    if ((flags & SND_ALIAS) && !(flags & SND_FILENAME))
        return FALSE;
    request.source = SoundSource::File;
    request.name = sound;
    // Owns the file's bytes until Deliver returns, which is as long as the sink may use them.
    std::vector<BYTE> bytes;
    if (!ReadWholeFile(sound, bytes))
        return FALSE;
    request.data = bytes.data();
    request.size = bytes.size();
    return Deliver(request) ? TRUE : FALSE;
}

BOOL sndPlaySound(LPCSTR sound, UINT flags)
{
    // Flags outside this set are dropped, so without SND_MEMORY the name goes on to the file
    // branch, and only a null sound stops playback.
    return PlaySound(sound, nullptr, flags & (SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP));
}

// ----- recorder -----

SoundRecorder::SoundRecorder()
{
    // The destructor puts back the sink found here, so nested recorders must be destroyed in
    // reverse order of creation.
    m_previous = SetSoundSink(this);
}

SoundRecorder::~SoundRecorder()
{
    SetSoundSink(m_previous);
}

bool SoundRecorder::Play(const SoundRequest& request)
{
    // PlaySound already holds g_sinkMutex here; the readers take m_mutex alone, so the two locks
    // have one order.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back({request.source, request.resourceId, request.name, request.flags, request.size,
                         GetTickCount64()});
    return true;
}

void SoundRecorder::Stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_stops;
}

std::vector<SoundRecorder::Entry> SoundRecorder::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::vector<WORD> SoundRecorder::ResourceIds() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<WORD> ids;
    for (const Entry& e : m_entries)
        if (e.source == SoundSource::Resource)
            ids.push_back(e.resourceId);
    return ids;
}

int SoundRecorder::StopCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stops;
}

void SoundRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_stops = 0;
}
