// New compound files through the layer's structured storage: the file, its
// streams and their release.
#include "office/Ole2Reader.h"
#include "platform/win32/StructuredStorage.h"

// Builds a compound file through structured storage: the caller gets a storage, writes whole
// streams into it and releases it at the end. Each stream is opened and released within a single
// call, so the storage is the one interface the caller has to keep. Without replace the mode lacks
// STGM_CREATE, so an existing file makes creation fail.
BOOL COle2Reader::CreateDocfile(LPCWSTR fileName, int replace, IStorage** storage)
{
    if (!fileName || !storage)
        return FALSE;
    *storage = nullptr;
    DWORD mode = replace ? STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE : STGM_SHARE_EXCLUSIVE;
    return StgCreateDocfile(fileName, mode, 0, storage) == S_OK && *storage;
}

BOOL COle2Reader::WriteStream(IStorage* storage, LPCWSTR streamName, const BYTE* data, DWORD length)
{
    if (!storage || !streamName || (!data && length))
        return FALSE;
    IStream* stream = nullptr;
    if (storage->CreateStream(streamName, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &stream) != S_OK ||
        !stream)
        return FALSE;
    ULONG written = 0;
    HRESULT hr = length ? stream->Write(data, length, &written) : S_OK;
    stream->Release();
    // A short write counts as failure; an empty stream passes with 0 written.
    return hr == S_OK && written == length;
}

BOOL COle2Reader::StreamExists(IStorage* storage, LPCWSTR streamName)
{
    if (!storage || !streamName)
        return FALSE;
    IStream* stream = nullptr;
    if (storage->OpenStream(streamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK || !stream)
        return FALSE;
    stream->Release();
    return TRUE;
}

BOOL COle2Reader::ReleaseInterface(IStorage* storage)
{
    if (storage)
        storage->Release();
    return TRUE;
}

// A null pointer is accepted and also gives TRUE.
BOOL COle2Reader::ReleaseInterface(IStream* stream)
{
    if (stream)
        stream->Release();
    return TRUE;
}
