corvessa_fuzz_target(BackupFile LABEL core DEPS core)
