corvessa_fuzz_target(PictureStructures LABEL filetypes DEPS filetypes engine core)
