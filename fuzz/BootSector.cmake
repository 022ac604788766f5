corvessa_fuzz_target(BootSector LABEL core DEPS core)
