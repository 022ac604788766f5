// Makes the mail-store signature tests and measures the recognisers' service.
#pragma once

class IMailStoreTests;

IMailStoreTests* RegisterMailStoreTests();
void UnregisterMailStoreTests();
