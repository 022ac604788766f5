corvessa_fuzz_target(PstStore LABEL mail DEPS mailstores filetypes engine core)
