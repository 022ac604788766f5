corvessa_fuzz_target(Ext2Volume LABEL unixfs DEPS unixfs engine core)
