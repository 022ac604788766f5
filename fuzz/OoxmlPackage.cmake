corvessa_fuzz_target(OoxmlPackage LABEL office DEPS office engine core afx win32)
