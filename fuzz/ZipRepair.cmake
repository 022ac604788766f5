corvessa_fuzz_target(ZipRepair LABEL archives DEPS archives engine core afx win32)
