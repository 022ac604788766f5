// The byte field and the pattern texts of the signature editor belong to the
// sector tools, which register them at start-up (tests register what they
// use). Unregistered, the editor's byte field is a plain edit that holds no
// bytes and the texts are empty.
#pragma once

#include "platform/afx/AfxString.h"
#include "platform/afx/ui/Wnd.h"
#include "platform/win32/Win32Types.h"

#include <memory>

// A hex byte field on one of a dialog's edits.
class IPatternHexField {
public:
    virtual ~IPatternHexField() = default;
    virtual BOOL SubclassDlgItem(UINT id, CWnd* parent) = 0;
    virtual CWnd* GetWnd() = 0;
    virtual void SetData(const BYTE* bytes, int count, BOOL redraw = TRUE) = 0;
    // The bytes (at most size) into buffer; returns their count + 1.
    virtual int GetData(BYTE* buffer, int size) const = 0;
    virtual void SetDisplayOptions(DWORD options) = 0;
    // Edits are reported to owner as the edit of kind tells its owner.
    virtual void SetNotify(CWnd* owner, int kind) = 0;
};

class IPatternFields {
public:
    virtual ~IPatternFields() = default;
    virtual std::unique_ptr<IPatternHexField> CreateHexField() = 0;
    // The bytes as "AB CD " into output (3 x count + 1 bytes); the text length.
    virtual int BytesToHexText(int count, const BYTE* bytes, char* output) = 0;
    // The display text of pattern bytes of a text kind (1218 to 1220).
    virtual void PatternBytesToText(int kind, int count, const BYTE* bytes, CString& text) = 0;
    // The pattern bytes of a text (at most outputSize); their count.
    virtual int TextToPatternBytes(int kind, const char* text, BYTE* output, int outputSize) = 0;
};

// Not owned; null unregisters. Returns the one registered before.
IPatternFields* RegisterPatternFields(IPatternFields* fields);
IPatternFields* GetPatternFields();
