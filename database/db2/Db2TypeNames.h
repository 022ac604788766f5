// Column type codes from their names, as catalogues and typed definitions
// give them.
#pragma once

// The type code whose name equals the text without regard to case (the
// names of the codes 1 to 50 but LONG VARCHAR and LONG RAW); 0 for none.
int DbTypeCodeFromName(const char* name);
