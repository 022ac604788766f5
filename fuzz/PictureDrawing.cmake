corvessa_fuzz_target(PictureDrawing LABEL preview DEPS previewui preview filetypes engine core)
