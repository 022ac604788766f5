corvessa_fuzz_target(ArchiveObjects LABEL gui DEPS afxui)
