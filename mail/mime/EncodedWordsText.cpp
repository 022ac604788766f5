/*
 * Wraps the MIME decoder's encoded-word decoding in a plain function that rejects null pointers
 * and empty output buffers, and registers that function.
 */
#include "mail/mime/EncodedWordsText.h"

#include "core/CodePageText.h"
#include "mail/mime/MimeDecoder.h"

namespace {

bool DecodeWords(const char* text, char* output, int outputSize)
{
    if (!text || !output || outputSize <= 0)
        return false;
    CMimeDecoder decoder;
    return decoder.DecodeEncodedWords(text, output, outputSize) != 0;
}

} // namespace

void RegisterEncodedWordsDecoder()
{
    RegisterEncodedWordsFunction(DecodeWords);
}
