corvessa_fuzz_target(ClusterScans LABEL scans DEPS scanscore filetypes unixfs engine core)
