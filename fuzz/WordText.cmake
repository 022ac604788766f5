corvessa_fuzz_target(WordText LABEL doctext DEPS doctext mailmime engine core afx win32)
