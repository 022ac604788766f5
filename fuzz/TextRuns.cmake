corvessa_fuzz_target(TextRuns LABEL sectortools DEPS sectortools core)
