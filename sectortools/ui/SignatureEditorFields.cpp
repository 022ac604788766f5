#include "sectortools/ui/SignatureEditorFields.h"

#include "filetypes/ui/PatternFields.h"
#include "sectortools/PatternText.h"
#include "sectortools/ui/HexViewCtrl.h"

namespace {

class CHexField : public IPatternHexField {
public:
    BOOL SubclassDlgItem(UINT id, CWnd* parent) override { return m_control.SubclassDlgItem(id, parent); }
    CWnd* GetWnd() override { return &m_control; }
    void SetData(const BYTE* bytes, int count, BOOL redraw) override { m_control.SetData(bytes, count, redraw); }
    // The field's answer counts a terminator the control does not hold here.
    int GetData(BYTE* buffer, int size) const override { return m_control.GetData(buffer, size) + 1; }
    void SetDisplayOptions(DWORD) override { m_control.SetDisplayOptions(1, 1, 0, 1, 0, 16, 70); }
    void SetNotify(CWnd* owner, int kind) override { m_control.SetNotify(owner, kind); }

private:
    CHexViewCtrl m_control;
};

class CSectorPatternFields : public IPatternFields {
public:
    std::unique_ptr<IPatternHexField> CreateHexField() override { return std::make_unique<CHexField>(); }
    int BytesToHexText(int count, const BYTE* bytes, char* output) override
    {
        return ::BytesToHexText(count, bytes, output);
    }
    void PatternBytesToText(int kind, int count, const BYTE* bytes, CString& text) override
    {
        ::PatternBytesToText(kind, count, bytes, text);
    }
    int TextToPatternBytes(int kind, const char* text, BYTE* output, int outputSize) override
    {
        return ::TextToPatternBytes(kind, text, output, outputSize);
    }
};

} // namespace

void RegisterSignatureEditorFields()
{
    static CSectorPatternFields fields;
    RegisterPatternFields(&fields);
}
