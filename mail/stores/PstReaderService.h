// The store reader behind the document's Outlook reading interface.
#pragma once

void RegisterPstReader();
