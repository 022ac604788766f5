corvessa_fuzz_target(UdfFolder LABEL engine DEPS engine core)
