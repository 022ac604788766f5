corvessa_fuzz_target(PartitionSearch LABEL unixfs DEPS unixfs core)
