corvessa_fuzz_target(MailStoreScan LABEL mail DEPS mailstores filetypes engine core)
