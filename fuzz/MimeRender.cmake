corvessa_fuzz_target(MimeRender LABEL mail DEPS mailmime)
