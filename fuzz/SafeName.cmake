corvessa_fuzz_target(SafeName LABEL core DEPS core)
