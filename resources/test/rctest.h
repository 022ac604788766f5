// Ids of the compiler's test source.
#pragma once

#define IDS_TEST_PLAIN 40001
#define IDS_TEST_KANA 40002
#define IDS_TEST_ESCAPES 40017
#define IDS_TEST_JOINED 40018
#define IDD_TEST 900
#define IDC_TEST_EDIT 1001
#define IDC_TEST_LIST 1002
#define IDC_TEST_ICON 1003
#define IDM_TEST 901
#define IDM_TEST_EX 902
#define IDB_TEST 903
#define IDW_TEST 904
