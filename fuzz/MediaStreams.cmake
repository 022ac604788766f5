corvessa_fuzz_target(MediaStreams LABEL filetypes DEPS filetypes engine core)
