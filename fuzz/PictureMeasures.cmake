corvessa_fuzz_target(PictureMeasures LABEL preview DEPS preview filetypes engine core)
