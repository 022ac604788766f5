corvessa_fuzz_target(FileTypeDetect LABEL filetypes DEPS preview archives filetypes engine core)
