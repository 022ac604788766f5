corvessa_fuzz_target(WordSalvage LABEL office DEPS office engine core afx win32)
