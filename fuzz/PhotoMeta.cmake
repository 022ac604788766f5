corvessa_fuzz_target(PhotoMeta LABEL preview DEPS preview filetypes engine core)
