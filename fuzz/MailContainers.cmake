corvessa_fuzz_target(MailContainers LABEL mail DEPS mailstores engine core)
