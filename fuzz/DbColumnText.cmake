corvessa_fuzz_target(DbColumnText LABEL database DEPS database_ui)
