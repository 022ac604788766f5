corvessa_fuzz_target(Db2Page LABEL database DEPS database_db2)
