corvessa_fuzz_target(DbxObjects LABEL mail DEPS mailstores filetypes engine core)
