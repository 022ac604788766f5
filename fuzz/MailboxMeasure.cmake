corvessa_fuzz_target(MailboxMeasure LABEL mail DEPS mailstores filetypes engine core)
