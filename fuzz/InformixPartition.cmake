corvessa_fuzz_target(InformixPartition LABEL database DEPS database_informix database engine core afx win32)
