corvessa_fuzz_target(FileTypeDetect LABEL filetypes DEPS filetypes engine core)
