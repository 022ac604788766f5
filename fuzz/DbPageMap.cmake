corvessa_fuzz_target(DbPageMap LABEL database DEPS database)
