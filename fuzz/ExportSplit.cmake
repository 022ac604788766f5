corvessa_fuzz_target(ExportSplit LABEL engine DEPS engine core)
