corvessa_fuzz_target(IsoFolder LABEL engine DEPS engine core)
