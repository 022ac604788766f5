corvessa_fuzz_target(AlMailHeader LABEL mail DEPS mailstores engine core)
