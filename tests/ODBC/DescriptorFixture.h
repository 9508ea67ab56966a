// Descriptors over an allocated (unconnected) connection of the test data
// store, with a small statement stand-in that owns an implicit ARD and APD and
// falls back to them when an explicit descriptor it uses is freed.
#pragma once

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "AppDescriptor.h"
#include "Connection.h"
#include "CriticalSection.h"
#include "DiagManager.h"
#include "Driver.h"
#include "DriverFixture.h"
#include "ExplicitAppDescriptor.h"
#include "IDescriptorOwner.h"
#include "ImplicitAppDescriptor.h"

namespace odbctest {

using Talvik::ODBC::AppDescriptor;
using Talvik::ODBC::AppDescriptorRecord;
using Talvik::ODBC::Descriptor;
using Talvik::ODBC::ExplicitAppDescriptor;
using Talvik::ODBC::ImplicitAppDescriptor;

// A field read that must succeed.
template <typename T>
T Get(Descriptor& io_desc, SQLSMALLINT in_record, SQLSMALLINT in_field)
{
    // Starting from zero gives a failed read a fixed result next to the reported failure. The
    // buffer length passed is 0, so T must itself have the width of the field, such as SQLSMALLINT
    // for the count.
    T value{};
    EXPECT_EQ(SQL_SUCCESS, io_desc.SQLGetDescFieldW(in_record, in_field, &value, 0, nullptr))
        << "field " << in_field;
    return value;
}

// m_ard and m_apd each point at the owner's own implicit descriptor or at a borrowed explicit one,
// and are not null after construction. Later changes go through Replace, which keeps the listener
// registration in step with the pointers.
class TestOwner : public Talvik::ODBC::IDescriptorOwner {
public:
    explicit TestOwner(Connection& io_connection)
        : m_connection(io_connection),
          m_diagManager(io_connection.GetDiagManager().GetMessageSource()),
          m_implicitApd(Handle(0x1001), &io_connection.GetDiagManager().GetMessageSource(),
                        io_connection.GetLog(), false, this),
          m_implicitArd(Handle(0x1002), &io_connection.GetDiagManager().GetMessageSource(),
                        io_connection.GetLog(), true, this),
          m_ard(&m_implicitArd),
          m_apd(&m_implicitApd)
    {
    }
    // Leaves any explicit descriptor, as a statement does.
    ~TestOwner() override
    {
        // Going back to the implicit descriptors takes this owner off the listener list of an
        // explicit one, which may outlive it and would otherwise keep a pointer to a destroyed
        // owner.
        SetARD(&m_implicitArd);
        SetAPD(&m_implicitApd);
    }

    Talvik::Support::CriticalSection& GetCriticalSection() override { return m_criticalSection; }
    Talvik::ODBC::Attributes* GetAttributes() override { return nullptr; }
    DiagManager& GetDiagManager() override { return m_diagManager; }
    Connection* GetParentConnection() override { return &m_connection; }

    // Each role that held the descriptor falls back to its own implicit one; a descriptor in
    // neither role changes nothing.
    void DropDescriptor(Descriptor* in_descriptor) override
    {
        if (in_descriptor == m_ard)
            SetARD(&m_implicitArd);
        if (in_descriptor == m_apd)
            SetAPD(&m_implicitApd);
    }
    void SetARD(AppDescriptor* in_descriptor) { Replace(m_ard, in_descriptor); }
    void SetAPD(AppDescriptor* in_descriptor) { Replace(m_apd, in_descriptor); }

    AppDescriptor* GetARD() { return m_ard; }
    AppDescriptor* GetAPD() { return m_apd; }
    ImplicitAppDescriptor& ImplicitARD() { return m_implicitArd; }
    ImplicitAppDescriptor& ImplicitAPD() { return m_implicitApd; }

private:
    // Setting the descriptor already in use returns early, so it causes no second registration.
    // Implicit descriptors belong to the owner and are not listened to, hence the two IsExplicit
    // tests.
    void Replace(AppDescriptor*& io_current, AppDescriptor* in_new)
    {
        if (io_current == in_new)
            return;
        if (io_current->IsExplicit())
            io_current->UnregisterListener(this);
        if (in_new->IsExplicit())
            in_new->RegisterListener(this);
        io_current = in_new;
    }

    // Members are built in this order and destroyed in reverse, so the critical section and the
    // diagnostics manager exist before the implicit descriptors receive the owner, and outlast
    // them.
    Connection& m_connection;
    Talvik::Support::CriticalSection m_criticalSection;
    DiagManager m_diagManager;
    ImplicitAppDescriptor m_implicitApd;
    ImplicitAppDescriptor m_implicitArd;
    AppDescriptor* m_ard;
    AppDescriptor* m_apd;
};

class DescriptorTest : public DriverTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, and the environment has its version before a connection is
        // made from it. A fatal failure here makes googletest skip the test body.
        DriverTest::SetUp();
        Environment* environment = NewEnvironment();
        SetVersion(*environment);
        m_connection = NewConnection(*environment);
        ASSERT_NE(nullptr, m_connection);
    }

    // Allocated as SQLAllocHandle(SQL_HANDLE_DESC) does: a driver handle, the
    // driver's map and the connection's list.
    ExplicitAppDescriptor* NewExplicit()
    {
        Driver* driver = Driver::GetDriverUnchecked();
        void* handle = driver->GenerateDescriptorHandle();
        ExplicitAppDescriptor* descriptor = new ExplicitAppDescriptor(
            handle, &m_connection->GetDiagManager().GetMessageSource(), m_connection->GetLog(),
            m_connection);
        // The version decides which form of SQLSTATE is stored, so the descriptor takes over the
        // one of its connection.
        descriptor->GetDiagManager().SetODBCVersion(m_connection->GetDiagManager().GetODBCVersion());
        driver->RegisterAppDescriptor(handle, descriptor);
        m_connection->AddExplicitAppDescriptor(descriptor);
        return descriptor;
    }
    void FreeExplicit(ExplicitAppDescriptor* in_descriptor)
    {
        // The handle is read before the delete, because the descriptor may be gone afterwards and
        // the driver's map still needs its key.
        void* handle = in_descriptor->GetHandle();
        m_connection->DeleteExplicitAppDescriptor(in_descriptor);
        Driver::GetDriverUnchecked()->UnregisterAppDescriptor(handle);
    }

    // The one diagnostic record of a descriptor's last call, as "STATE text".
    static std::string Diag(Descriptor& io_descriptor)
    {
        // Any count but one comes back as text, such as "records: 2", so a failed comparison shows
        // what was there.
        const std::vector<Record> records = Records(io_descriptor.GetDiagManager());
        if (records.size() != 1)
            return "records: " + std::to_string(records.size());
        return records[0].state + " " + records[0].text;
    }
    static std::string State(Descriptor& io_descriptor) { return OneState(io_descriptor.GetDiagManager()); }

    // Integer fields travel in the pointer argument itself, not behind it. The signed intptr_t
    // lets negative values through as well.
    static SQLPOINTER IntArg(intptr_t in_value) { return reinterpret_cast<SQLPOINTER>(in_value); }

    Connection* m_connection = nullptr;
};

}  // namespace odbctest
