corvessa_fuzz_target(SysvVolume LABEL unixfs DEPS unixfs engine core)
