corvessa_fuzz_target(BlockCoder LABEL core DEPS core)
