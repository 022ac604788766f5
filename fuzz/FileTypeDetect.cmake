corvessa_fuzz_target(FileTypeDetect LABEL filetypes DEPS preview filetypes engine core)
