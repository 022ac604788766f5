corvessa_fuzz_target(WalkCores LABEL scans DEPS scanscore filetypes unixfs engine core)
