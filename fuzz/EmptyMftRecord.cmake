corvessa_fuzz_target(EmptyMftRecord LABEL engine DEPS engine)
