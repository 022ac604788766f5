corvessa_fuzz_target(OracleDictionary LABEL database DEPS database_oracle database engine core afx win32)
