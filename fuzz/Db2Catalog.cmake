corvessa_fuzz_target(Db2Catalog LABEL database DEPS database_db2)
