/*
 * Exercises the service calls against the process-wide table of fake services. Each test empties
 * that table first, so the outcome does not depend on which test ran before. The first covers the
 * empty table and refused handles or machines; the second covers state lookup, including changes
 * made while a handle is open.
 */
#include "platform/win32/Services.h"

#include "platform/win32/LastError.h"

#include <gtest/gtest.h>

TEST(Services, NoneInstalledByDefault)
{
    ClearFakeServicesForTest();
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(manager, nullptr);
    // Resets the last error so that the code checked below must come from OpenService.
    SetLastError(0);
    EXPECT_EQ(OpenService(manager, "Quillog20", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    EXPECT_TRUE(CloseServiceHandle(manager));
    // The first close removed the handle, so a second one must be refused.
    EXPECT_FALSE(CloseServiceHandle(manager));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    EXPECT_EQ(OpenSCManager("\\\\server", nullptr, SC_MANAGER_CONNECT), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE));
    EXPECT_EQ(OpenService(nullptr, "x", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Services, FakeServicesAnswerTheirState)
{
    ClearFakeServicesForTest();
    RegisterFakeServiceForTest("Quillog20", SERVICE_RUNNING);
    RegisterFakeServiceForTest("Drovamir20", SERVICE_STOPPED);
    SC_HANDLE manager = OpenSCManager(nullptr, nullptr, SC_MANAGER_CONNECT);
    // Both names differ in case from the registered ones, so a match proves the folding.
    const struct {
        const char* name;
        DWORD state;
    } cases[] = {{"quillog20", SERVICE_RUNNING}, {"DROVAMIR20", SERVICE_STOPPED}};
    for (const auto& c : cases) {
        SC_HANDLE service = OpenService(manager, c.name, SERVICE_QUERY_STATUS);
        ASSERT_NE(service, nullptr) << c.name;
        SERVICE_STATUS status = {};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        EXPECT_EQ(status.dwCurrentState, c.state) << c.name;
        EXPECT_EQ(status.dwServiceType, static_cast<DWORD>(SERVICE_WIN32_OWN_PROCESS));
        EXPECT_TRUE(CloseServiceHandle(service));
    }
    // A manager handle is not a service handle.
    SERVICE_STATUS status = {};
    EXPECT_FALSE(QueryServiceStatus(manager, &status));

    // Opened while the service is running. The query after the next registration must say stopped,
    // which shows the state is read at query time and not kept in the handle.
    SC_HANDLE service = OpenService(manager, "Quillog20", SERVICE_QUERY_STATUS);
    RegisterFakeServiceForTest("Quillog20", SERVICE_STOPPED);
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    ClearFakeServicesForTest();
    // The handle is still open but its service is gone, so the error names the missing service and
    // not the handle.
    EXPECT_FALSE(QueryServiceStatus(service, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}
