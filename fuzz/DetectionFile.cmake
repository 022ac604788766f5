corvessa_fuzz_target(DetectionFile LABEL engine DEPS engine core)
