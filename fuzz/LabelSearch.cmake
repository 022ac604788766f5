corvessa_fuzz_target(LabelSearch LABEL unixfs DEPS unixfs core)
