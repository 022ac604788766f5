corvessa_fuzz_target(FileTypeDetect LABEL filetypes DEPS preview mailstores archives filetypes engine core)
