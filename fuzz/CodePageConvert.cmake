corvessa_fuzz_target(CodePageConvert LABEL platform DEPS win32)
