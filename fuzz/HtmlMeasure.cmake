corvessa_fuzz_target(HtmlMeasure LABEL filetypes DEPS filetypes mailmime engine core)
