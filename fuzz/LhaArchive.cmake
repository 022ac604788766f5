corvessa_fuzz_target(LhaArchive LABEL archives DEPS archives engine core afx win32)
