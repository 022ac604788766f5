corvessa_fuzz_target(ExcelStatement LABEL platform DEPS odbc)
