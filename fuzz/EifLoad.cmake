corvessa_fuzz_target(EifLoad LABEL mail DEPS mailrecovery mailstores engine core)
