corvessa_fuzz_target(BinImage LABEL core DEPS core)
