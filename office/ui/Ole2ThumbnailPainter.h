// The painter of document thumbnails: metafiles through the layer's
// metafile player, DIBs stretched into the box.
#pragma once

// Registers the painter with the compound-file reader (at start-up).
void RegisterOle2Thumbnails();
