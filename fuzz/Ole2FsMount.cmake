corvessa_fuzz_target(Ole2FsMount LABEL office DEPS office engine core afx win32)
