#pragma once

#include "host/core/ObjectRef.h"
#include "host/devices/RemoteDevice.h"
#include "tests/host/core/CoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace QVMOXI
{
namespace test
{

/** A connected core that knows one remote device, recorder, through a
    declared proxy: the device the tasks under test ask. */
class DeclaredProxyFixture : public CoreFixture
{
  protected:
    void SetUp() override
    {
        CoreFixture::SetUp();
        ConnectHost();
        RemoteDeviceDeclaration declaration;
        declaration.identity = recorder;
        QVG::CNamedMutexLock lock(core->GetCoreLock());
        proxy = QVNS::ObjectRef<CRemoteDevice>::Adopt(core->GetRemoteDevices().NewDeclaredRemoteDevice(declaration));
        ASSERT_TRUE(proxy);
    }
    void TearDown() override
    {
        proxy.Reset();
        CoreFixture::TearDown();
    }
    /** Steps every 10 ms; the device stays present (as if it answered every keepalive). */
    void StepFor(uint32_t milliseconds)
    {
        for (uint32_t t = 0; t < milliseconds; t += 10)
        {
            Advance(10);
            TimeoutStep();
            QVG::CNamedMutexLock lock(core->GetCoreLock());
            proxy->SetMissedServiceCount(0);
        }
        core->ProcessPendingNotifications();
    }

    const QVNS::DeviceID recorder{14, 1, 0x77, 0};
    QVNS::ObjectRef<CRemoteDevice> proxy;
};

} // namespace test
} // namespace QVMOXI
