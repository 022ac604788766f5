corvessa_fuzz_target(SybaseCatalog LABEL database DEPS database_sybase database engine core afx win32)
