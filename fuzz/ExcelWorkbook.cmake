corvessa_fuzz_target(ExcelWorkbook LABEL platform DEPS odbc)
