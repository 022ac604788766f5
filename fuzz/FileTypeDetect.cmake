corvessa_fuzz_target(FileTypeDetect LABEL filetypes DEPS preview mailstores filetypes engine core)
