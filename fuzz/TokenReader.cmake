corvessa_fuzz_target(TokenReader LABEL core DEPS core)
