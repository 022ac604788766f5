corvessa_fuzz_target(CompressedRtf LABEL mail DEPS mailstores core win32)
