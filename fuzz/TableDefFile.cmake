corvessa_fuzz_target(TableDefFile LABEL database DEPS database)
