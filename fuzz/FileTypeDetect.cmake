corvessa_fuzz_target(FileTypeDetect LABEL filetypes DEPS preview mailstores archives history filetypes engine core)
