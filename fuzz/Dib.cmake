corvessa_fuzz_target(Dib LABEL gui DEPS winui)
