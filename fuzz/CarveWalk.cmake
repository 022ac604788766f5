corvessa_fuzz_target(CarveWalk LABEL engine DEPS filetypes engine core)
