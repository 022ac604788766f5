// The message renderer as the document's HTML-to-text service (the HTML
// bodies of stored PST messages).
#pragma once

// Registers the renderer with the document's mail services.
void RegisterMimeRendererService();
