// DSCharBaseDataType and its holders: SQL values kept as the server's 8-bit
// text. The text is parsed only when the typed value is read (GetBuffer) and
// rebuilt only when text is read after the value may have changed through the
// pointer GetBuffer handed out.
#pragma once

#include <atomic>
#include <cstdint>
#include <typeinfo>

#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/TDWDaySecondInterval.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"

namespace Talvik {
namespace DriverSupport {

class DSCharBaseDataType : public Support::SqlData {
public:
    ~DSCharBaseDataType() override;

    // Parses attached text first when it is newer than the value; afterwards
    // the text counts as stale, since the caller may write through the pointer.
    void* GetBuffer() final;

    // Builds the value's text into the holder's own buffer (never into
    // attached text) and sets the text length.
    virtual void InitializeCharBuffer() = 0;

    // Attaches a producer's text (not copied; it must outlive its use here):
    // the owned buffer, if any, is freed and the value counts as stale.
    void AttachCharBuffer(const char* in_text, uint32_t in_length)
    {
        // Without an own buffer there is nothing to free (its capacity is 0).
        if (m_ownsCharBuffer)
            ReleaseCharBuffer();
        m_charBuffer = in_text;
        m_charLength = in_length;
        m_isValueStale = true;
        // The attached text is what a following text read delivers.
        m_isCharBufferStale = false;
    }
    // Takes a buffer allocated with new[] as the holder's own text.
    void AdoptCharBuffer(char* in_text, uint32_t in_length);

    const char* GetCharBuffer() const { return m_charBuffer; }
    uint32_t GetCharLength() const { return m_charLength; }
    bool OwnsCharBuffer() const { return m_ownsCharBuffer; }
    bool IsCharBufferStale() const { return m_isCharBufferStale; }
    bool IsValueStale() const { return m_isValueStale; }
    // The text of the current value: rebuilt first when it is stale.
    void RefreshCharBuffer()
    {
        if (m_isCharBufferStale)
            RebuildCharBuffer();
    }

protected:
    DSCharBaseDataType(Support::SqlTypeMetadata* in_metadata, uint32_t in_valueLength);

    // Reads m_charLength bytes of m_charBuffer into the typed value.
    virtual void ParseValue() = 0;
    virtual void* GetValuePointer() = 0;

    // The holder's own buffer of at least in_size bytes: the one it owns when
    // that is large enough, else a new one in place of what it had (the
    // holder's inner room for a short text).
    char* OwnBuffer(uint32_t in_size);
    void ReleaseCharBuffer();
    void RebuildCharBuffer();

    const char* m_charBuffer;
    uint32_t m_charLength;
    bool m_ownsCharBuffer;
    bool m_isCharBufferStale;
    bool m_isValueStale;

private:
    uint32_t m_ownedCapacity;
    // Room for the text of a number or other short value, owned without an
    // allocation.
    char m_innerText[24];
};

// Finds the character-backed holder behind the values of one column or one
// converter without a full type query per value: the query runs once per
// dynamic type met, and values of a type already known are cast directly.
// Null for a value that is no such holder.
class DSCharHolderLookup {
public:
    DSCharHolderLookup() = default;
    DSCharHolderLookup(const DSCharHolderLookup& in_other) : m_known(in_other.m_known.load()) {}
    DSCharHolderLookup& operator=(const DSCharHolderLookup& in_other)
    {
        m_known.store(in_other.m_known.load());
        return *this;
    }

    DSCharBaseDataType* Find(Support::SqlData* in_data)
    {
        if (!in_data)
            return nullptr;
        const std::type_info& type = typeid(*in_data);
        const std::type_info* known = m_known.load(std::memory_order_relaxed);
        if (known && *known == type)
            return static_cast<DSCharBaseDataType*>(in_data);
        DSCharBaseDataType* holder = dynamic_cast<DSCharBaseDataType*>(in_data);
        if (holder)
            m_known.store(&type, std::memory_order_relaxed);
        return holder;
    }

private:
    std::atomic<const std::type_info*> m_known{nullptr};
};

// A dynamic_cast from B to T answered by the dynamic type alone when that
// type is the last one found to be a T or the last one found not to be: the
// full query runs only for a type met anew. T derives from B singly and
// without virtual bases, so the static cast lands where the dynamic one would.
template <class T, class B>
class DSCastCache {
public:
    constexpr DSCastCache() = default;
    DSCastCache(const DSCastCache&) = delete;
    DSCastCache& operator=(const DSCastCache&) = delete;

    T* Cast(B* in_object)
    {
        if (!in_object)
            return nullptr;
        const std::type_info* type = &typeid(*in_object);
        if (type == m_is.load(std::memory_order_relaxed))
            return static_cast<T*>(in_object);
        if (type == m_isNot.load(std::memory_order_relaxed))
            return nullptr;
        T* cast = dynamic_cast<T*>(in_object);
        (cast ? m_is : m_isNot).store(type, std::memory_order_relaxed);
        return cast;
    }

private:
    std::atomic<const std::type_info*> m_is{nullptr};
    std::atomic<const std::type_info*> m_isNot{nullptr};
};

// The typed value of a holder, zero (or the type's default) until parsed or
// written.
template <typename V>
class DSCharValueHolder : public DSCharBaseDataType {
protected:
    explicit DSCharValueHolder(Support::SqlTypeMetadata* in_metadata)
        : DSCharBaseDataType(in_metadata, sizeof(V)), m_value()
    {
    }
    void* GetValuePointer() override { return &m_value; }

    V m_value;
};

// TDW_SQL_BIT: the first character "0" reads 0, any other 1; an empty text
// reads 0.
class DSCharBitType : public DSCharValueHolder<unsigned char> {
public:
    explicit DSCharBitType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

// The eight integer types; T is the C integer type of the SQL type.
template <typename T>
class DSCharIntType : public DSCharValueHolder<T> {
public:
    explicit DSCharIntType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

extern template class DSCharIntType<signed char>;
extern template class DSCharIntType<unsigned char>;
extern template class DSCharIntType<short>;
extern template class DSCharIntType<unsigned short>;
extern template class DSCharIntType<int>;
extern template class DSCharIntType<unsigned int>;
extern template class DSCharIntType<long long>;
extern template class DSCharIntType<unsigned long long>;

class DSCharRealType : public DSCharValueHolder<float> {
public:
    explicit DSCharRealType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

// Float and double; the driver derives its own holders from it.
class DSCharDoubleType : public DSCharValueHolder<double> {
public:
    explicit DSCharDoubleType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

// Numeric and decimal; the driver derives its own holders from it.
class DSCharExactNumericType : public DSCharValueHolder<Support::TDWExactNumericType> {
public:
    explicit DSCharExactNumericType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

class DSCharGuidType : public DSCharValueHolder<Support::TDWGuid> {
public:
    explicit DSCharGuidType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

// The length of the "HH:MM:SS[.F]" that a time text begins with; what
// follows is not read, as the row-by-row holder reads only the clock. The
// bulk converters cut the text the same way rather than parse it whole: a
// timetz column is described as TIME and its server text always carries a
// zone ("12:34:56.5+05:30"), which a whole-text parse refuses, so every such
// cell fetched in bulk would fail where row by row it reads. A point without
// digits ("12:34:56.") ends the clock alike on both roads.
uint32_t ClockTextLength(const char* in_text, uint32_t in_length);

// Hours, minutes, seconds and the fraction; a zone in the text is not read.
// The fraction is read, not only the clock: the bulk converters read it (into
// a timestamp's fraction, or 01S07 into a TIME structure), and a cell gives
// the same value and diagnostic fetched in bulk or row by row, so the value
// that keeps the data wins. The rebuilt text has the fraction to the
// metadata's precision, so a value written through GetBuffer keeps it too.
class DSCharTimeType : public DSCharValueHolder<Support::TDWTime> {
public:
    explicit DSCharTimeType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;
};

// "[-]D HH:MM:SS[.F]": the fraction in units of the metadata's precision,
// read and written alike. The text is read with the precision form of Set,
// not the one without precisions: the text is rebuilt in p fraction digits,
// so ".5" at precision 3 must read 500, where the digits as they stand would
// read 5 and be rebuilt as ".005".
class DSCharIntervalDaySecondType : public DSCharValueHolder<Support::TDWDaySecondInterval> {
public:
    explicit DSCharIntervalDaySecondType(Support::SqlTypeMetadata* in_metadata);
    void InitializeCharBuffer() override;

protected:
    void ParseValue() override;

private:
    uint16_t FractionalPrecision() const;
};

}  // namespace DriverSupport
}  // namespace Talvik
