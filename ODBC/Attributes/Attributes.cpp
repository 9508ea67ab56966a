/*
 * Keeps attribute values in a map from id to owned typed value, converts them from and to the
 * application's untyped arguments, and tells listeners about changes. A value is built by
 * MakeNewAttrData, handed over to StoreValue, found again by FindValue and written out by
 * ExtractAttrData. The map functions take no lock themselves, so their callers have to serialise
 * them, while the listener list has its own mutex. That mutex is not held while a listener runs;
 * the walking threads are recorded in m_walkers instead, and UnregisterListener waits on that
 * record.
 */
#include "Attributes.h"

#include <sql.h>

#include <algorithm>
#include <cstring>

#include "AttributeData.h"
#include "ErrorException.h"
#include "IWarningListener.h"
#include "LocalizableString.h"
#include "ODBCInternalException.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "TalvikThrow.h"
#include "TalvikWStringHelper.h"

namespace Talvik {
namespace ODBC {

using Support::AttributeData;
using Support::AttributeType;

Attributes::Attributes(Support::IWarningListener* in_warningListener)
    : m_warningListener(in_warningListener)
{
}

Attributes::~Attributes()
{
    // Only the values are deleted here; the listeners belong to others and are left alone.
    for (auto& entry : m_attributeMap)
        delete entry.second;
}

// Erases first and waits second, so a walk that starts during the wait copies a list without the
// listener. The caller must not hold a lock that a listener on another walking thread needs, or
// the wait cannot end.
void Attributes::UnregisterListener(IAttributeChangedListener* in_listener)
{
    std::unique_lock<std::mutex> lock(m_listenersLock);
    const auto found = std::find(m_listeners.begin(), m_listeners.end(), in_listener);
    // One erase is enough because RegisterListener keeps the list free of duplicates; an unknown
    // listener still goes through the wait.
    if (found != m_listeners.end())
        m_listeners.erase(found);
    // Walks of other threads may still hold it in their copies; a walk of
    // this thread (a listener unregistering another) is not waited for.
    const std::thread::id self = std::this_thread::get_id();
    // The wait gives up the mutex, which WalkEnd needs to take its entry out. With m_walkers {A,
    // B}, thread A waits until B has left and then goes on with {A}; an empty list passes at once.
    m_walkEnded.wait(lock, [this, self] {
        return std::all_of(m_walkers.begin(), m_walkers.end(),
                           [self](const std::thread::id& in_walker) { return in_walker == self; });
    });
}

void Attributes::RegisterListener(IAttributeChangedListener* in_listener)
{
    std::lock_guard<std::mutex> lock(m_listenersLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), in_listener) == m_listeners.end())
        m_listeners.push_back(in_listener);
}

void Attributes::NotifyAttributeChanged(int32_t in_attribute, void* in_value, int32_t in_length)
{
    // A listener may unregister another while it is told, or another thread
    // may: walk a copy, counted so that an unregistering thread waits for it.
    std::vector<IAttributeChangedListener*> listeners;
    {
        // The copy and the walker entry are made under one lock, so an unregistering thread sees
        // either no copy or a copy with its entry.
        std::lock_guard<std::mutex> lock(m_listenersLock);
        if (m_listeners.empty())
            return;
        listeners = m_listeners;
        m_walkers.push_back(std::this_thread::get_id());
    }
    // Ends the walk in a destructor so that the entry also goes when a listener throws; an entry
    // left behind would block later calls of UnregisterListener from other threads.
    struct WalkEnd {
        Attributes& m_attributes;
        ~WalkEnd()
        {
            std::lock_guard<std::mutex> lock(m_attributes.m_listenersLock);
            auto& walkers = m_attributes.m_walkers;
            // Removes one entry, not all of this thread's: a listener that starts a nested walk
            // leaves the thread listed twice, and the outer walk must stay counted. The entries
            // are equal, so it does not matter which one goes.
            walkers.erase(std::find(walkers.begin(), walkers.end(), std::this_thread::get_id()));
            m_attributes.m_walkEnded.notify_all();
        }
    } end{*this};
    for (IAttributeChangedListener* listener : listeners)
        listener->AttributeChanged(in_attribute, in_value, in_length);
}

namespace {

// Each value is written at its own width, so pointer and native values take
// 8 bytes on x86_64, not 4: their attributes are SQLULEN or handle values in
// ODBC, and an application reading one would find its upper half unset.
template <typename T>
void WriteValue(T in_value, SQLPOINTER out_value, SQLINTEGER* out_length)
{
    // A byte copy puts no alignment demand on the application's buffer. For a 16-bit value two
    // bytes change and those after them keep what they held.
    if (out_value)
        std::memcpy(out_value, &in_value, sizeof(T));
    if (out_length)
        *out_length = static_cast<SQLINTEGER>(sizeof(T));
}

}  // namespace

void Attributes::ExtractAttrData(Support::IWarningListener* in_listener, const AttributeData& in_data,
                                 SQLINTEGER in_bufferLength, SQLPOINTER out_value,
                                 SQLINTEGER* out_length)
{
    switch (in_data.GetType()) {
    case Support::ATTR_POINTER:
        WriteValue(in_data.GetPointerValue(), out_value, out_length);
        return;
    case Support::ATTR_INT32:
        WriteValue(in_data.GetInt32Value(), out_value, out_length);
        return;
    case Support::ATTR_UINT32:
        WriteValue(in_data.GetUInt32Value(), out_value, out_length);
        return;
    case Support::ATTR_INT_NATIVE:
        WriteValue(in_data.GetIntNativeValue(), out_value, out_length);
        return;
    case Support::ATTR_UINT_NATIVE:
        WriteValue(in_data.GetUIntNativeValue(), out_value, out_length);
        return;
    case Support::ATTR_INT16:
        WriteValue(in_data.GetInt16Value(), out_value, out_length);
        return;
    case Support::ATTR_UINT16:
        WriteValue(in_data.GetUInt16Value(), out_value, out_length);
        return;
    // Text is the one type that heeds in_bufferLength and can post a warning; the fixed-size types
    // assume room for their full width.
    case Support::ATTR_WSTRING:
        TalvikWStringHelper::ExtractWStringForODBCReturnValue(*in_data.GetWStringValue(), false,
                                                              out_value, in_bufferLength,
                                                              out_length, in_listener, nullptr);
        return;
    default:
        TALVIK_THROW(ODBCInternalException(Support::talvik_wstring("AttrDataTypeNotRecog")));
    }
}

// The type decides how in_value is read, so it must come from the attribute's table or property,
// not from the caller's argument. A type accepted here needs its case in ExtractAttrData too, or
// the stored value cannot be read back.
AttributeData* Attributes::MakeNewAttrData(SQLPOINTER in_value, AttributeType in_type,
                                           SQLINTEGER in_length)
{
    using Support::VoidPtrConverter;
    switch (in_type) {
    case Support::ATTR_POINTER:
        return AttributeData::MakeNewPointerAttributeData(in_value);
    case Support::ATTR_WSTRING: {
        Support::talvik_wstring text;
        Support::Platform::s_platform->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(
            in_value, in_length, true, text, false);
        return AttributeData::MakeNewWStringAttributeData(text);
    }
    case Support::ATTR_INT32:
        return AttributeData::MakeNewInt32AttributeData(VoidPtrConverter::GetInt32FromVoidPtr(in_value));
    case Support::ATTR_UINT32:
        return AttributeData::MakeNewUInt32AttributeData(
            VoidPtrConverter::GetUInt32FromVoidPtr(in_value));
    case Support::ATTR_INT16:
        return AttributeData::MakeNewInt16AttributeData(VoidPtrConverter::GetInt16FromVoidPtr(in_value));
    case Support::ATTR_UINT16:
        return AttributeData::MakeNewUInt16AttributeData(
            VoidPtrConverter::GetUInt16FromVoidPtr(in_value));
    case Support::ATTR_INT_NATIVE:
        return AttributeData::MakeNewIntNativeAttributeData(
            VoidPtrConverter::GetIntNativeFromVoidPtr(in_value));
    case Support::ATTR_UINT_NATIVE:
        return AttributeData::MakeNewUIntNativeAttributeData(
            VoidPtrConverter::GetUIntNativeFromVoidPtr(in_value));
    default:
        TALVIK_THROW(Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR,
                                             Support::talvik_wstring("AttrTypeNotSupported"), -1, -1));
    }
}

AttributeData* Attributes::FindValue(int32_t in_attribute) const
{
    // Uses find because operator[] would add a null entry for each id that is merely asked for.
    // The pointer stays the map's and dies when the same id is stored again.
    const auto found = m_attributeMap.find(in_attribute);
    return found == m_attributeMap.end() ? nullptr : found->second;
}

void Attributes::StoreValue(int32_t in_attribute, AttributeData* in_value)
{
    // A new id gets a null slot here, and deleting null does nothing, so first and later stores
    // share one path.
    AttributeData*& slot = m_attributeMap[in_attribute];
    // Storing the pointer already held must not delete it, or the slot would keep a dangling
    // value.
    if (slot != in_value)
        delete slot;
    slot = in_value;
}

}  // namespace ODBC
}  // namespace Talvik
