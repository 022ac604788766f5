corvessa_fuzz_target(BinHexUu LABEL mail DEPS mailmime)
