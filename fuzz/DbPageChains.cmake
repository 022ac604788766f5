corvessa_fuzz_target(DbPageChains LABEL database DEPS database_scan database engine core afx win32)
