corvessa_fuzz_target(MsnLog LABEL history DEPS history core)
