corvessa_fuzz_target(PictureRows LABEL filetypes DEPS filetypes engine core)
