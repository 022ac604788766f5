corvessa_fuzz_target(UfsVolume LABEL unixfs DEPS unixfs engine core)
