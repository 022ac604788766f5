corvessa_fuzz_target(SqlServerTextTree LABEL database DEPS database_sqlserver database engine core afx win32)
