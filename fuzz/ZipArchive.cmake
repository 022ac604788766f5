corvessa_fuzz_target(ZipArchive LABEL archives DEPS archives engine core afx win32)
