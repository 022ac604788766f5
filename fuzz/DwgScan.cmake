corvessa_fuzz_target(DwgScan LABEL filetypes DEPS filetypes engine core)
