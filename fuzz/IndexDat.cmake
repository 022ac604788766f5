corvessa_fuzz_target(IndexDat LABEL history DEPS history engine core)
