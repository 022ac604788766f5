corvessa_fuzz_target(Ole2LengthFinder LABEL filetypes DEPS office filetypes engine core)
