corvessa_fuzz_target(CameraRaw LABEL preview DEPS preview filetypes engine core)
