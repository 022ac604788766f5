corvessa_fuzz_target(JpegDraw LABEL preview DEPS previewui preview filetypes engine core)
