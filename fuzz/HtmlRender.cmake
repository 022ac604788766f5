corvessa_fuzz_target(HtmlRender LABEL html DEPS html)
