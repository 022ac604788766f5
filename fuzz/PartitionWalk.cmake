corvessa_fuzz_target(PartitionWalk LABEL core DEPS core)
