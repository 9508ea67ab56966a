/*
 * Recognises a result whose column description equals one seen before, so that the column objects
 * held with that description can be taken again. A shape records a result's field numbers, texts
 * and the settings passed with it in Describe, and Matches compares a later result against that
 * record. The cache holds shapes that are not in use: Take moves a matching one out to the caller,
 * and Give puts one in, dropping the oldest when full. One mutex guards the list in both calls.
 */
#include "PGOColumnCache.h"

#include <cstring>

#include "IColumn.h"

namespace Talvik {
namespace PostgreSQLODBC {

namespace {

// Typing reads a missing text as the empty one.
const char* Text(const char* in_text) { return in_text ? in_text : ""; }

// Describe and Matches both walk the texts through here, so the order and number of visits (one
// per field, or five when extended) are the layout of m_texts.
template <typename Visit>
void ForEachText(const pg_result* in_result, int in_field, bool in_extended, Visit in_visit)
{
    in_visit(Text(PQfname(in_result, in_field)));
    if (!in_extended)
        return;
    in_visit(Text(PQfschemaname(in_result, in_field)));
    in_visit(Text(PQftablename(in_result, in_field)));
    in_visit(Text(PQfcolumnname(in_result, in_field)));
    in_visit(Text(PQfcatalogname(in_result, in_field)));
}

PGOColumnShape::Field FieldOf(const pg_result* in_result, int in_field, bool in_extended)
{
    PGOColumnShape::Field field;
    field.m_typeOid = PQftype(in_result, in_field);
    field.m_tableOid = PQftable(in_result, in_field);
    field.m_tableColumn = PQftablecol(in_result, in_field);
    field.m_format = PQfformat(in_result, in_field);
    field.m_typeModifier = PQfmod(in_result, in_field);
    // Without the extended description both stay 0, on recording and on comparing alike, so they
    // never cause a mismatch.
    field.m_nullable = in_extended ? PQfnullable(in_result, in_field) : 0;
    field.m_incrementable = in_extended ? PQfincrementable(in_result, in_field) : 0;
    return field;
}

bool SameField(const PGOColumnShape::Field& in_a, const PGOColumnShape::Field& in_b)
{
    return in_a.m_typeOid == in_b.m_typeOid && in_a.m_tableOid == in_b.m_tableOid &&
           in_a.m_tableColumn == in_b.m_tableColumn && in_a.m_format == in_b.m_format &&
           in_a.m_typeModifier == in_b.m_typeModifier && in_a.m_nullable == in_b.m_nullable &&
           in_a.m_incrementable == in_b.m_incrementable;
}

}  // namespace

// The shape owns its columns, so whoever holds the shape decides how long they live.
PGOColumnShape::~PGOColumnShape()
{
    for (DSI::IColumn* column : m_columns)
        delete column;
}

void PGOColumnShape::Describe(const pg_result* in_result, bool in_extended, bool in_isODBC3,
                              uint64_t in_metadataGeneration, bool in_nullExtends)
{
    const int fields = PQnfields(in_result);
    m_fields.clear();
    m_texts.clear();
    m_fields.reserve(fields > 0 ? static_cast<size_t>(fields) : 0);
    for (int i = 0; i < fields; ++i) {
        m_fields.push_back(FieldOf(in_result, i, in_extended));
        ForEachText(in_result, i, in_extended, [this](const char* in_text) {
            // The terminator is stored too and keeps neighbouring texts apart: "ab", "c" and "a",
            // "bc" would otherwise both be stored as "abc".
            m_texts.append(in_text, std::strlen(in_text) + 1);
        });
    }
    m_extended = in_extended;
    m_isODBC3 = in_isODBC3;
    m_metadataGeneration = in_metadataGeneration;
    m_nullExtends = in_nullExtends;
}

bool PGOColumnShape::Matches(const pg_result* in_result, bool in_extended, bool in_isODBC3,
                             uint64_t in_metadataGeneration, bool in_nullExtends) const
{
    // Equal flags and field counts come first: the loop below relies on them to visit as many
    // texts per field as were recorded.
    if (m_extended != in_extended || m_isODBC3 != in_isODBC3 ||
        m_metadataGeneration != in_metadataGeneration || m_nullExtends != in_nullExtends ||
        static_cast<size_t>(PQnfields(in_result)) != m_fields.size())
        return false;
    const char* stored = m_texts.data();
    const char* const end = stored + m_texts.size();
    bool same = true;
    for (size_t i = 0; i < m_fields.size() && same; ++i) {
        const int field = static_cast<int>(i);
        if (!SameField(m_fields[i], FieldOf(in_result, field, in_extended)))
            return false;
        ForEachText(in_result, field, in_extended, [&](const char* in_text) {
            // The visitor cannot end ForEachText early, so after a mismatch the field's remaining
            // texts are passed over.
            if (!same)
                return;
            const size_t length = std::strlen(in_text);
            // The comparison needs length + 1 stored bytes: with 3 left, "abc" is refused before
            // memcmp could read a fourth.
            if (static_cast<size_t>(end - stored) <= length ||
                std::memcmp(stored, in_text, length + 1) != 0) {
                same = false;
                return;
            }
            stored += length + 1;
        });
    }
    return same && stored == end;
}

std::unique_ptr<PGOColumnShape> PGOColumnCache::Take(const pg_result* in_result,
                                                     bool in_extended, bool in_isODBC3,
                                                     uint64_t in_metadataGeneration,
                                                     bool in_nullExtends)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Searches from the most recently given shape; equal shapes may be present more than once, and
    // one is taken per call.
    for (size_t i = m_shapes.size(); i-- > 0;) {
        if (m_shapes[i]->Matches(in_result, in_extended, in_isODBC3, in_metadataGeneration,
                                 in_nullExtends)) {
            std::unique_ptr<PGOColumnShape> shape(std::move(m_shapes[i]));
            // Removes the emptied slot, as Matches would otherwise be called through a null
            // pointer on the next search.
            m_shapes.erase(m_shapes.begin() + static_cast<std::ptrdiff_t>(i));
            return shape;
        }
    }
    return nullptr;
}

void PGOColumnCache::Give(std::unique_ptr<PGOColumnShape> in_shape)
{
    // Declared before the lock because locals are destroyed in reverse order, which keeps the
    // column destructors outside the mutex.
    std::unique_ptr<PGOColumnShape> dropped;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_shapes.size() >= MAX_SHAPES) {
        // Deleted once the lock is given back.
        dropped = std::move(m_shapes.front());
        m_shapes.erase(m_shapes.begin());
    }
    m_shapes.push_back(std::move(in_shape));
}

}  // namespace PostgreSQLODBC
}  // namespace Talvik
