corvessa_fuzz_target(Inflate LABEL engine DEPS engine core)
