corvessa_fuzz_target(GzipArchive LABEL archives DEPS archives engine core afx win32)
