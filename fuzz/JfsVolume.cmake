corvessa_fuzz_target(JfsVolume LABEL unixfs DEPS unixfs engine core)
