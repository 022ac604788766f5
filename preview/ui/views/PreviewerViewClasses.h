// Registers the HTML view (and the rich-edit view where it exists) as the
// Previewer's view classes, with the HTML view's load operation.
#pragma once

void RegisterPreviewerViews();
