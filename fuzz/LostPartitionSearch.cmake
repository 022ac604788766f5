corvessa_fuzz_target(LostPartitionSearch LABEL scans DEPS scanscore engine core)
