corvessa_fuzz_target(HwpWalk LABEL doctext DEPS doctext engine core afx win32)
