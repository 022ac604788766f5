corvessa_fuzz_target(ZipRecords LABEL archives DEPS archives engine core afx win32)
