#include "platform/afx/OleException.h"

void AfxThrowOleException(LONG status)
{
    throw new COleException(status);
}

void AfxThrowResourceException()
{
    throw new CResourceException();
}
