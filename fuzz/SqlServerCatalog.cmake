corvessa_fuzz_target(SqlServerCatalog LABEL database DEPS database_sqlserver database engine core afx win32)
