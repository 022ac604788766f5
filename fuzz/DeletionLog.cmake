corvessa_fuzz_target(DeletionLog LABEL engine DEPS engine core)
