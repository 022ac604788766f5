corvessa_fuzz_target(MailStoreSteps LABEL mail DEPS mailstores filetypes engine core)
