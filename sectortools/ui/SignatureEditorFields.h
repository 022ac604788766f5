// The hex field and pattern texts of the sector tools, offered to the
// signature editor of the user-defined formats.
#pragma once

// Registers them (once; later calls change nothing).
void RegisterSignatureEditorFields();
