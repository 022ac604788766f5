corvessa_fuzz_target(KoreanCodePageText LABEL core DEPS core sectortools)
