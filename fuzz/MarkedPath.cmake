corvessa_fuzz_target(MarkedPath LABEL engine DEPS engine)
