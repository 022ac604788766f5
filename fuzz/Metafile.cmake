corvessa_fuzz_target(Metafile LABEL gui DEPS winui)
