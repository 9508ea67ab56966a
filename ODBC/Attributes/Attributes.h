// Attributes: the attribute store of one handle. Values are kept by id as
// typed values, read from and written to the application's value arguments,
// and registered listeners hear of every change.
#pragma once

#include <sqltypes.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "AttributeType.h"
#include "CriticalSection.h"
#include "IAttributeChangedListener.h"

namespace Talvik {
namespace Support {
class AttributeData;
class IWarningListener;
}  // namespace Support

namespace ODBC {

class Attributes : public IAttributeChangedListener {
public:
    // The warning listener (the handle's diagnostics) is borrowed.
    explicit Attributes(Support::IWarningListener* in_warningListener);
    ~Attributes() override;

    void AttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length) override = 0;
    virtual void GetAttribute(int32_t in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                              SQLINTEGER* out_length) = 0;
    virtual void SetAttribute(int32_t in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) = 0;
    // Once it returns, no walk of another thread calls the listener: a
    // statement freed on one thread while another sets a connection
    // attribute is told nothing after it unregistered.
    virtual void UnregisterListener(IAttributeChangedListener* in_listener);

    // Appends the listener unless it is listed already.
    void RegisterListener(IAttributeChangedListener* in_listener);
    void NotifyAttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length);

    // Writes a value into the application's buffer: 4 bytes for the 32-bit
    // types, 2 for the 16-bit ones, pointer-sized for POINTER and the native
    // types, text NUL-terminated in the driver manager's wide encoding (a cut
    // text posts 01004 on in_listener). Nothing is written for a null buffer;
    // the length is stored whenever out_length is given.
    static void ExtractAttrData(Support::IWarningListener* in_listener,
                                const Support::AttributeData& in_data, SQLINTEGER in_bufferLength,
                                SQLPOINTER out_value, SQLINTEGER* out_length);
    // A new value (owned by the caller) from the application's argument: the
    // argument itself for the integer and pointer types, wide text of
    // in_length bytes (or SQL_NTS) for WSTRING.
    static Support::AttributeData* MakeNewAttrData(SQLPOINTER in_value,
                                                   Support::AttributeType in_type,
                                                   SQLINTEGER in_length);

protected:
    // The stored value or null.
    Support::AttributeData* FindValue(int32_t in_attribute) const;
    // Takes in_value over, deleting the value it replaces.
    void StoreValue(int32_t in_attribute, Support::AttributeData* in_value);

    std::map<int32_t, Support::AttributeData*> m_attributeMap;  // values owned
    std::vector<IAttributeChangedListener*> m_listeners;        // borrowed
    // Guards m_listeners and m_walkers; a leaf lock. The threads walking
    // the listeners, once per walk under way.
    std::mutex m_listenersLock;
    std::condition_variable m_walkEnded;
    std::vector<std::thread::id> m_walkers;
    Support::IWarningListener* m_warningListener;
    Support::CriticalSection m_lock;

private:
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
};

}  // namespace ODBC
}  // namespace Talvik
