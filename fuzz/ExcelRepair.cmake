corvessa_fuzz_target(ExcelRepair LABEL office DEPS office engine core afx win32)
