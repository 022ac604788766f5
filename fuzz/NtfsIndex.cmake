corvessa_fuzz_target(NtfsIndex LABEL engine DEPS engine core)
