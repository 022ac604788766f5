corvessa_fuzz_target(RarArchive LABEL archives DEPS archives engine core afx win32)
