corvessa_fuzz_target(VxfsVolume LABEL unixfs DEPS unixfs engine core)
