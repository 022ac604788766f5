corvessa_fuzz_target(ArjMeasure LABEL archives DEPS archives engine core afx win32)
