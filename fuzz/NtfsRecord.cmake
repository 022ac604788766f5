corvessa_fuzz_target(NtfsRecord LABEL engine DEPS engine core)
