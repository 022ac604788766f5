corvessa_fuzz_target(InformixChunk LABEL database DEPS database_informix database engine core afx win32)
