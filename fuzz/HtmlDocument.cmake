corvessa_fuzz_target(HtmlDocument LABEL html DEPS html)
