// PlaySound over a replaceable sink. The call finds the WAVE data (a "WAVE"
// resource, a file through the drive table, or memory), checks it and hands
// it to the sink; the sink plays it. The default sink plays nothing and
// answers success, which is what a machine without audio does. Tests install
// a SoundRecorder.
#pragma once

#include "platform/win32/Win32Types.h"

#include <mutex>
#include <string>
#include <vector>

#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_NOWAIT 0x00002000
#define SND_ALIAS 0x00010000
#define SND_ALIAS_ID 0x00110000
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004
#define SND_PURGE 0x0040
#define SND_APPLICATION 0x0080

// Files longer than this are not played.
constexpr DWORD kMaxSoundFileSize = 64u << 20;

// The PCM format and samples of a checked RIFF WAVE image.
struct WaveInfo {
    WORD formatTag = 0;
    WORD channels = 0;
    DWORD samplesPerSec = 0;
    WORD bitsPerSample = 0;
    WORD blockAlign = 0;
    const BYTE* samples = nullptr;
    DWORD sampleBytes = 0;
};

// A RIFF "WAVE" image with a "fmt " chunk and a "data" chunk, every chunk
// inside the image; the data chunk is cut to the image when it claims more.
bool ParseWave(const BYTE* data, size_t size, WaveInfo* info);
// The size a RIFF image claims for itself (8 + its RIFF length); 0 when the
// bytes are not a RIFF header. Used for SND_MEMORY, which gives no size.
size_t RiffImageSize(const BYTE* header);

// Where a played sound came from.
enum class SoundSource { Resource, File, Memory };

struct SoundRequest {
    SoundSource source = SoundSource::Resource;
    WORD resourceId = 0;      // MAKEINTRESOURCE resource names
    std::string name;         // a resource's string name or the file name
    DWORD flags = 0;          // the PlaySound flags
    const BYTE* data = nullptr; // the WAVE image, valid during Play only
    size_t size = 0;
    WaveInfo wave;
};

class ISoundSink {
public:
    virtual ~ISoundSink() = default;
    // Plays the sound (returns at once for SND_ASYNC); false when it cannot.
    // The data is valid only during the call: an asynchronous sink copies it.
    virtual bool Play(const SoundRequest& request) = 0;
    // Stops what is playing (PlaySound(NULL, ...), SND_PURGE).
    virtual void Stop() = 0;
    // True while a sound plays (SND_NOSTOP asks).
    virtual bool IsPlaying() const { return false; }
};

// Installs a sink (null: the silent default); answers the previous one.
ISoundSink* SetSoundSink(ISoundSink* sink);

BOOL PlaySound(LPCSTR sound, HMODULE module, DWORD flags);
inline BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags)
{
    return PlaySound(sound, module, flags);
}
BOOL sndPlaySound(LPCSTR sound, UINT flags);

// Test sink: records every played sound and every stop; installs itself
// while it lives.
class SoundRecorder : public ISoundSink {
public:
    struct Entry {
        SoundSource source;
        WORD resourceId;
        std::string name;
        DWORD flags;
        size_t size;
        ULONGLONG tick; // GetTickCount64 when played
    };
    SoundRecorder();
    ~SoundRecorder() override;
    SoundRecorder(const SoundRecorder&) = delete;
    SoundRecorder& operator=(const SoundRecorder&) = delete;

    bool Play(const SoundRequest& request) override;
    void Stop() override;

    std::vector<Entry> Entries() const;
    // Resource ids played, in order.
    std::vector<WORD> ResourceIds() const;
    int StopCount() const;
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    int m_stops = 0;
    ISoundSink* m_previous = nullptr;
};
