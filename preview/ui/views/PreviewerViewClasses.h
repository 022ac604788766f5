// Registers the HTML and rich-edit views by their class names, with the
// HTML view's load operation.
#pragma once

void RegisterPreviewerViews();
