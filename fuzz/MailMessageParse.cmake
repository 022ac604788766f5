corvessa_fuzz_target(MailMessageParse LABEL mail DEPS mailstores)
