// The encoded-word choice of the text views (the sector editor's code-page
// texts), served by the MIME decoder.
#pragma once

// Makes CMimeDecoder::DecodeEncodedWords that choice.
void RegisterEncodedWordsDecoder();
