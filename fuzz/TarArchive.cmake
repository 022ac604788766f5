corvessa_fuzz_target(TarArchive LABEL archives DEPS archives engine core afx win32)
