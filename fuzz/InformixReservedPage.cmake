corvessa_fuzz_target(InformixReservedPage LABEL database DEPS database_informix database engine core afx win32)
