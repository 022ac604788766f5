corvessa_fuzz_target(AlzArchive LABEL archives DEPS archives engine core afx win32)
