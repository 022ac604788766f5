corvessa_fuzz_target(PptSalvage LABEL office DEPS office engine core afx win32)
