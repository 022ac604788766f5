// What the recognisers use of the subsystems above them (picture decoders,
// mail stores, mail messages, Office documents, document text, archives,
// UNIX volumes, sector tools, Internet history). Each of those libraries
// registers its service object at start-up, and tests register what they
// use; an unregistered service is null, and a recogniser that needs it
// answers as for a failure (no match, or the default size).
#pragma once

// By the number of the subsystem that provides the service.
enum RecogniserServiceKind : int {
    SERVICE_PICTURES = 6,
    SERVICE_MAIL_STORES = 8,
    SERVICE_MAIL_MESSAGES = 9,
    SERVICE_OFFICE_DOCUMENTS = 10,
    SERVICE_DOCUMENT_TEXT = 11,
    SERVICE_ARCHIVES = 12,
    SERVICE_UNIX_VOLUMES = 14,
    SERVICE_SECTOR_TOOLS = 16,
    SERVICE_INTERNET_HISTORY = 17,
};

// The base of every service interface; a family declares its interface here
// in filetypes/ as a class derived from it.
class IRecogniserService {
public:
    virtual ~IRecogniserService() = default;
};

// Not owned; null unregisters. Returns the service registered before.
IRecogniserService* RegisterRecogniserService(RecogniserServiceKind kind, IRecogniserService* service);
IRecogniserService* FindRecogniserService(RecogniserServiceKind kind);
// Counts the registrations, so that a cast kept from an earlier lookup is
// known to be stale.
unsigned long RecogniserServiceGeneration();

// The registered service as its interface, or null when none is registered
// or it is not of that interface. The recognisers ask at every sector: the
// last cast is kept (per thread) while no registration came in between.
template <class Service>
Service* GetRecogniserService(RecogniserServiceKind kind)
{
    struct Kept {
        unsigned long generation = 0;
        int kind = -1;
        IRecogniserService* from = nullptr;
        Service* to = nullptr;
    };
    static thread_local Kept kept;
    IRecogniserService* found = FindRecogniserService(kind);
    const unsigned long generation = RecogniserServiceGeneration();
    if (kept.kind == (int)kind && kept.from == found && kept.generation == generation)
        return kept.to;
    Service* to = dynamic_cast<Service*>(found);
    kept = Kept{generation, (int)kind, found, to};
    return to;
}
