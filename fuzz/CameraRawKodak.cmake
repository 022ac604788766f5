corvessa_fuzz_target(CameraRawKodak LABEL preview DEPS preview filetypes engine core)
