corvessa_fuzz_target(MimeDecode LABEL mail DEPS mailmime)
