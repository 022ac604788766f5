// Services of the subsystems above the recognisers: found by kind and
// interface once registered, absent (null) otherwise.
#include "filetypes/RecogniserServices.h"

#include <gtest/gtest.h>

#include <new>

namespace {
class IArchiveProbe : public IRecogniserService {
public:
    virtual int ProbeLength() = 0;
};

// A sibling of IArchiveProbe, so casting an archive probe to it gives null.
class IPictureProbe : public IRecogniserService {};

class CArchiveProbe : public IArchiveProbe {
public:
    int ProbeLength() override { return 42; }
};
}

TEST(RecogniserServices, RegisteredServicesAreFoundByKindAndInterface)
{
    // Relies on no earlier test in the process leaving a service under this kind.
    EXPECT_EQ(GetRecogniserService<IArchiveProbe>(SERVICE_ARCHIVES), nullptr) << "nothing registered yet";
    CArchiveProbe probe;
    EXPECT_EQ(RegisterRecogniserService(SERVICE_ARCHIVES, &probe), nullptr);
    IArchiveProbe* found = GetRecogniserService<IArchiveProbe>(SERVICE_ARCHIVES);
    ASSERT_EQ(found, &probe);
    EXPECT_EQ(found->ProbeLength(), 42);
    EXPECT_EQ(GetRecogniserService<IPictureProbe>(SERVICE_ARCHIVES), nullptr) << "another interface";
    EXPECT_EQ(GetRecogniserService<IArchiveProbe>(SERVICE_PICTURES), nullptr) << "another kind";
    CArchiveProbe second;
    // Each registration hands back the service it replaces, so the chain runs from probe to second
    // to null.
    EXPECT_EQ(RegisterRecogniserService(SERVICE_ARCHIVES, &second), &probe);
    // The registry does not own its services, so the local object is taken out before it goes out
    // of scope.
    EXPECT_EQ(RegisterRecogniserService(SERVICE_ARCHIVES, nullptr), &second);
    EXPECT_EQ(FindRecogniserService(SERVICE_ARCHIVES), nullptr);
    // Kind 40 lies outside the table's 0 to 17, so nothing is stored and both calls give null.
    EXPECT_EQ(RegisterRecogniserService((RecogniserServiceKind)40, &probe), nullptr);
    EXPECT_EQ(FindRecogniserService((RecogniserServiceKind)40), nullptr);
}

// A lookup that repeats the last one is answered from what was kept; a new
// object of another class at the same address, once registered, is cast anew.
TEST(RecogniserServices, KeptCastFollowsEveryRegistration)
{
    struct CPictureProbe : IPictureProbe {};
    // Aligned and large enough for either class, so both objects can be built at the same address
    // in turn.
    alignas(CArchiveProbe) alignas(CPictureProbe) unsigned char storage[sizeof(CArchiveProbe) + sizeof(CPictureProbe)];
    auto* archive = new (storage) CArchiveProbe;
    RegisterRecogniserService(SERVICE_ARCHIVES, archive);
    EXPECT_EQ(GetRecogniserService<IArchiveProbe>(SERVICE_ARCHIVES), archive);
    // Kind, pointer and generation equal those of the previous lookup, so the kept cast is
    // returned without another dynamic_cast.
    EXPECT_EQ(GetRecogniserService<IArchiveProbe>(SERVICE_ARCHIVES), archive) << "asked again";
    EXPECT_EQ(GetRecogniserService<IArchiveProbe>(SERVICE_PICTURES), nullptr) << "another kind, same interface";
    // Unregistered before the destructor runs, so that no lookup reaches a destroyed object.
    RegisterRecogniserService(SERVICE_ARCHIVES, nullptr);
    EXPECT_EQ(GetRecogniserService<IArchiveProbe>(SERVICE_ARCHIVES), nullptr) << "unregistered";
    archive->~CArchiveProbe();

    auto* picture = new (storage) CPictureProbe;
    // The case depends on both objects sharing one address, hence an assertion that stops the
    // test.
    ASSERT_EQ((void*)picture, (void*)archive);
    RegisterRecogniserService(SERVICE_ARCHIVES, picture);
    EXPECT_EQ(GetRecogniserService<IArchiveProbe>(SERVICE_ARCHIVES), nullptr) << "same address, another class";
    // The kept cast is separate for each interface type, so this lookup does not use the one kept
    // for IArchiveProbe.
    EXPECT_EQ(GetRecogniserService<IPictureProbe>(SERVICE_ARCHIVES), picture);
    RegisterRecogniserService(SERVICE_ARCHIVES, nullptr);
    picture->~CPictureProbe();
}
