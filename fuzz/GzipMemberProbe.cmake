corvessa_fuzz_target(GzipMemberProbe LABEL archives DEPS archives filetypes engine core afx win32)
