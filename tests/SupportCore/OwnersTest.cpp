// Owning pointers and containers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AutoPtr.h"
#include "AutoValueMap.h"
#include "AutoVector.h"
#include "TraceCapture.h"

using namespace Talvik::Support;

namespace {

// Records which objects were destroyed, in order.
struct Tracked {
    // The log is borrowed and must outlive the object, so the tests declare it before the owners.
    explicit Tracked(int in_id, std::vector<int>* io_log) : m_id(in_id), m_log(io_log) {}
    virtual ~Tracked() { m_log->push_back(m_id); }
    int m_id;
    std::vector<int>* m_log;
};

struct Derived : Tracked {
    Derived(int in_id, std::vector<int>* io_log, bool* io_flag) : Tracked(in_id, io_log), m_flag(io_flag) {}
    // Runs before the base destructor writes the id. The flag is set only if the delete reaches
    // the derived class.
    ~Derived() override { *m_flag = true; }
    bool* m_flag;
};

TEST(AutoPtr, DeletesThroughTheDynamicClass)
{
    std::vector<int> log;
    bool derivedGone = false;
    {
        AutoPtr<Tracked> p(new Derived(1, &log, &derivedGone));
        AutoPtr<Tracked> empty;
        EXPECT_TRUE(empty.IsNull());
        // The object changes owner without being deleted. At the end of the block p is null, so
        // the id is logged once.
        AutoPtr<Tracked> moved(std::move(p));
        EXPECT_TRUE(p.IsNull());
        EXPECT_EQ(1, moved->m_id);
    }
    EXPECT_TRUE(derivedGone);
    EXPECT_EQ(std::vector<int>{1}, log);
}

TEST(AutoPtr, AttachDetachAndReset)
{
    std::vector<int> log;
    AutoPtr<Tracked> p(new Tracked(1, &log));
    // Attach deletes the object held so far, hence the 1 in the log.
    p.Attach(new Tracked(2, &log));
    EXPECT_EQ(std::vector<int>{1}, log);
    // Detach gives the object up undeleted. Until the Reset below takes it back, only the raw
    // pointer refers to it.
    Tracked* raw = p.Detach();
    EXPECT_TRUE(p.IsNull());
    EXPECT_EQ(std::vector<int>{1}, log);
    p.Reset(raw);
    p.Reset(raw);  // the same object is kept, not deleted
    EXPECT_EQ(std::vector<int>{1}, log);
    p.Reset();
    EXPECT_EQ((std::vector<int>{1, 2}), log);
}

TEST(AutoArrayPtr, ResizeKeepsOrReplacesTheArray)
{
    AutoArrayPtr<wchar_t> a(4);
    ASSERT_EQ(4u, a.GetLength());
    for (int i = 0; i < 4; ++i)
        a[i] = (wchar_t)(L'a' + i);
    wchar_t* before = a.Get();
    // Asking for the length it already has keeps the array and its contents.
    a.Resize(4);
    EXPECT_EQ(before, a.Get());
    EXPECT_EQ(L'c', a[2]);
    a.Resize(6);
    EXPECT_EQ(6u, a.GetLength());
    EXPECT_FALSE(a.IsNull());
    a.Resize(3, true);
    EXPECT_EQ(3u, a.GetLength());

    AutoArrayPtr<char> empty;
    EXPECT_TRUE(empty.IsNull());
    empty.Resize(0);  // a count of 0 with no array held makes an empty array
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(0u, empty.GetLength());
}

TEST(AutoArrayPtr, TooLargeByteSizeThrowsBeforeChanging)
{
    AutoArrayPtr<uint32_t> a(2);
    uint32_t* before = a.Get();
    {
        plenth_test::TraceCapture trace(1);
        // In 32 bits the byte size 0x40000000 * 4 would wrap to 0. The throw has to come before
        // the old array is released, so that the pointer and the length stay as they were.
        EXPECT_THROW(a.Resize(0x40000000u), std::bad_alloc);  // 4 GiB of bytes
        EXPECT_NE(std::string::npos, trace.Text().find("Throwing: std::bad_alloc()")) << trace.Text();
    }
    EXPECT_EQ(before, a.Get());
    EXPECT_EQ(2u, a.GetLength());
}

TEST(AutoArrayPtr, DestroysElementsLastToFirst)
{
    // A local class cannot use the automatic variables of its function, so the elements reach the
    // log through a static pointer. It must be set before the first element is destroyed.
    static std::vector<int>* s_log;
    struct Element {
        int id = 0;
        ~Element() { s_log->push_back(id); }
    };
    std::vector<int> log;
    s_log = &log;
    {
        AutoArrayPtr<Element> a(3);
        for (int i = 0; i < 3; ++i)
            a[i].id = i;
    }
    EXPECT_EQ((std::vector<int>{2, 1, 0}), log);
    // These three calls have no expectation: they must compile for a pointer to const, accept null
    // and delete an array.
    const std::string* single = new std::string("x");
    talvik_checked_delete(single);
    talvik_checked_delete<std::string>(nullptr);
    talvik_checked_array_delete(new std::string[2]);
}

TEST(AutoVector, DeletesNonNullEntriesInIndexOrder)
{
    std::vector<int> log;
    {
        AutoVector<Tracked> v;
        v.push_back(new Tracked(1, &log));
        v.push_back(nullptr);
        v.push_back(new Tracked(3, &log));
    }
    EXPECT_EQ((std::vector<int>{1, 3}), log);
}

TEST(AutoVector, DeleteResize)
{
    std::vector<int> log;
    AutoVector<Tracked> v;
    for (int i = 0; i < 5; ++i)
        v.push_back(new Tracked(i, &log));
    // Shrinking from 5 to 2 deletes the entries 2, 3 and 4 in index order and leaves the first two
    // alone.
    v.DeleteResize(2);
    EXPECT_EQ((std::vector<int>{2, 3, 4}), log);
    ASSERT_EQ(2u, v.size());
    EXPECT_EQ(0, v[0]->m_id);
    EXPECT_EQ(1, v[1]->m_id);
    v.DeleteResize(4, nullptr);
    ASSERT_EQ(4u, v.size());
    EXPECT_EQ(nullptr, v[2]);
    EXPECT_EQ(nullptr, v[3]);
    // The size is unchanged, so nothing is deleted and the log stays at three ids.
    v.DeleteResize(4);
    EXPECT_EQ(3u, log.size());
    // Growing by exactly one entry puts the given object in a single place, so it has a single
    // owner slot.
    v.DeleteResize(5, new Tracked(9, &log));
    EXPECT_EQ(9, v[4]->m_id);
    v.DeleteResize(0);
    EXPECT_TRUE(v.empty());
    // The final shrink to 0 adds 0, 1 and 9. The two null entries between them leave no trace.
    EXPECT_EQ((std::vector<int>{2, 3, 4, 0, 1, 9}), log);
}

TEST(AutoVector, ReplaceDetachErase)
{
    std::vector<int> log;
    AutoVector<Tracked> v;
    v.push_back(new Tracked(1, &log));
    v.push_back(new Tracked(2, &log));
    v.Replace(0, new Tracked(3, &log));
    EXPECT_EQ(std::vector<int>{1}, log);
    // Detach hands the object out and leaves a null entry in its place, so the size is still 2.
    AutoPtr<Tracked> taken(v.Detach(1));
    EXPECT_EQ(nullptr, v[1]);
    // Erase also hands the object out undeleted but removes the entry, so the null entry moves to
    // index 0.
    AutoPtr<Tracked> erased(v.Erase(0));
    EXPECT_EQ(1u, v.size());
    EXPECT_EQ(3, erased->m_id);
}

TEST(AutoValueMap, TakeOwnershipReplacesAndDeletesTheOldValue)
{
    std::vector<int> log;
    {
        AutoValueMap<std::string, Tracked> m;
        auto it = m.TakeOwnership("b", new Tracked(1, &log));
        EXPECT_EQ("b", it->first);
        m.TakeOwnership("a", new Tracked(2, &log));
        m.TakeOwnership("c", nullptr);
        // The key "b" is already there: its old value (1) is deleted, the new one takes its place,
        // and the map keeps three entries.
        it = m.TakeOwnership("b", new Tracked(3, &log));
        EXPECT_EQ(3, it->second->m_id);
        EXPECT_EQ(std::vector<int>{1}, log);
        EXPECT_EQ(3u, m.size());
        EXPECT_EQ(nullptr, m.Get("c"));
        EXPECT_TRUE(m.Contains("c"));
        // Get returns null for a missing key as well as for a key with a null value. Contains
        // tells the two apart.
        EXPECT_EQ(nullptr, m.Get("zzz"));
    }
    // Destruction in ascending key order: "a" (2), "b" (3), "c" null.
    EXPECT_EQ((std::vector<int>{1, 2, 3}), log);
}

TEST(AutoValueMap, EntryOperationsAndEmptyMap)
{
    std::vector<int> log;
    {
        AutoValueMap<long, Tracked> empty;
    }
    EXPECT_TRUE(log.empty());
    AutoValueMap<long, Tracked> m;
    m.TakeOwnership(5, new Tracked(5, &log));
    m.TakeOwnership(6, new Tracked(6, &log));
    EXPECT_TRUE(m.DeleteEntry(5));
    EXPECT_FALSE(m.DeleteEntry(5));
    // Detach removes the whole entry here, unlike the vector's, which keeps a null. The log holds
    // only 5 because the object with id 6 is still alive in this pointer.
    AutoPtr<Tracked> six(m.Detach(6));
    EXPECT_TRUE(m.empty());
    EXPECT_EQ(std::vector<int>{5}, log);
}

}  // namespace
