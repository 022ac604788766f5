corvessa_fuzz_target(HtmlText LABEL html DEPS html)
