corvessa_fuzz_target(FatFolder LABEL engine DEPS engine core)
