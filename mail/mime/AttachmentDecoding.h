// The bytes of one attachment from its encoded text in a message: base64
// and quoted-printable through the MIME decoder (its progress and cancel
// flag), uuencode and BinHex through their decoders, any other kind as the
// text stands.
#pragma once

#include "platform/win32/Win32Types.h"

#include <string>

class CMimeDecoder;

enum : int {
    ATTACHMENT_DECODED = 1,
    // The decoder stopped: cancelled, or its output did not fit.
    ATTACHMENT_STOPPED = 0,
    // The text is no BinHex file (nothing to write).
    ATTACHMENT_UNDECODABLE = -1,
};

// One of the kinds above; out holds the bytes when decoded.
int DecodeAttachmentText(const char* text, int length, int encoding, CMimeDecoder& decoder, std::string& out);
