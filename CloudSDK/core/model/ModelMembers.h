// Member declarations shared by the service models' record macros: each row
// X(KIND, TYPE, NAME, ...) of a member list becomes a member with its getter
// and setters, a has-been-set flag for flagged members, and an adder for lists.
#pragma once

#include <utility>

#define ZYL_MODEL_FLAGGED_MEMBER(KIND, TYPE, NAME, ITEM, NESTED)                                                       \
  TYPE m_##NAME{};                                                                                                     \
  bool m_##NAME##HasBeenSet = false;                                                                                   \
  const TYPE& Get##NAME() const { return m_##NAME; }                                                                   \
  bool NAME##HasBeenSet() const { return m_##NAME##HasBeenSet; }                                                       \
  void Set##NAME(const TYPE& value) {                                                                                  \
    m_##NAME = value;                                                                                                  \
    m_##NAME##HasBeenSet = true;                                                                                       \
  }                                                                                                                    \
  void Set##NAME(TYPE&& value) {                                                                                       \
    m_##NAME = std::move(value);                                                                                       \
    m_##NAME##HasBeenSet = true;                                                                                       \
  }                                                                                                                    \
  ZYL_MODEL_ADD_##KIND(TYPE, NAME, m_##NAME##HasBeenSet = true;)

#define ZYL_MODEL_PLAIN_MEMBER(KIND, TYPE, NAME, ITEM, NESTED)                                                         \
  TYPE m_##NAME{};                                                                                                     \
  const TYPE& Get##NAME() const { return m_##NAME; }                                                                   \
  void Set##NAME(const TYPE& value) { m_##NAME = value; }                                                              \
  void Set##NAME(TYPE&& value) { m_##NAME = std::move(value); }                                                        \
  ZYL_MODEL_ADD_##KIND(TYPE, NAME, )

// Lists also take items one at a time.
#define ZYL_MODEL_ADD_LIST(TYPE, NAME, MARK)                                                                           \
  void Add##NAME(const TYPE::value_type& item) {                                                                       \
    m_##NAME.push_back(item);                                                                                          \
    MARK                                                                                                               \
  }
#define ZYL_MODEL_ADD_String(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Int32(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Int64(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Double(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Bool(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Timestamp(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Enum(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Record(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_StringList(TYPE, NAME, MARK) ZYL_MODEL_ADD_LIST(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_TimestampList(TYPE, NAME, MARK) ZYL_MODEL_ADD_LIST(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_RecordList(TYPE, NAME, MARK) ZYL_MODEL_ADD_LIST(TYPE, NAME, MARK)
#define ZYL_MODEL_ADD_Time(TYPE, NAME, MARK)
