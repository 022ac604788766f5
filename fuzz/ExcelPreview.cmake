corvessa_fuzz_target(ExcelPreview LABEL doctext DEPS doctext office mailmime engine core afx win32)
