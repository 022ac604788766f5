corvessa_fuzz_target(ExamineCluster LABEL engine DEPS filetypes engine core)
