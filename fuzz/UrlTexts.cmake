corvessa_fuzz_target(UrlTexts LABEL history DEPS history core)
