// The attachments of a store message: a singly linked list owned by the item.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/win32/Win32Types.h"

struct PstAttachment {
    void Rewind();
    PstAttachment* Next();
    bool IsUnusable() const;
    // The long name, else the 8.3 name, made safe as a file name; else "NoName".
    CString GetName(CString* out = nullptr) const;
    // The contents, decoded when the MIME-type text names Base64 or
    // quoted-printable; null when no buffer could be had.
    const BYTE* DecodeData(DWORD* outLength);
    void FreeDecodedData();
    const BYTE* FindAndDecode(const char* name, DWORD* outSize);

    BYTE* decodedData = nullptr;
    PstAttachment* cursor = nullptr;
    char* shortName = nullptr;
    char* longName = nullptr;
    char* mimeType = nullptr;
    BYTE* data = nullptr;
    DWORD size = 0;
    LONG subnodeId = 0;
    DWORD dataBlockId = 0;
    DWORD method = 0;
    DWORD renderingPosition = 0;
    DWORD mimeSequence = 0;
    PstAttachment* next = nullptr;
    // The bytes data holds (size may name more).
    DWORD dataLength = 0;
};

// A new cleared record (checked allocation).
PstAttachment* NewPstAttachment();
bool PstHasUsableAttachment(const PstAttachment* list);
void FreePstAttachmentList(PstAttachment* list);
