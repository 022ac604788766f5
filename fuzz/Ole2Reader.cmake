corvessa_fuzz_target(Ole2Reader LABEL office DEPS office engine core)
