set(_previewer_dispatch_deps previewerviews archivesui previewui doctext office officeui preview filetypes engine core
    resources)
if(TARGET mpegdecode OR CORVESSA_MPEG)
  list(APPEND _previewer_dispatch_deps mpegdecode)
endif()
corvessa_fuzz_target(PreviewerDispatch LABEL preview DEPS ${_previewer_dispatch_deps})
