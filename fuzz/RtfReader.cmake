corvessa_fuzz_target(RtfReader LABEL gui DEPS winui)
