corvessa_fuzz_target(Ldm LABEL core DEPS core)
