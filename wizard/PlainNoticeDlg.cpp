#include "wizard/PlainNoticeDlg.h"

#include "resources/resource.h"

CPlainNoticeDlg::CPlainNoticeDlg(CWnd* parent) : CDialog(IDD_PLAIN_NOTICE, parent) {}
