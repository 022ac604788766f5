corvessa_fuzz_target(CflLoad LABEL filetypes DEPS filetypes core)
