// Priority queue and task scheduler: a random model check, the fallback list
// when the heap cannot grow, cancelling and clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <vector>

#include "zyl/common/error.h"
#include "zyl/common/priority_queue.h"
#include "zyl/common/task_scheduler.h"

namespace {

int CompareInts(const void* a, const void* b) { return *static_cast<const int*>(a) > *static_cast<const int*>(b); }

// An allocator whose acquires fail while `failing` is set.
struct SwitchAllocator {
  zyl_allocator base;
  bool failing = false;
  SwitchAllocator() {
    base = {};
    base.mem_acquire = [](zyl_allocator* a, size_t size) -> void* {
      if (reinterpret_cast<SwitchAllocator*>(a)->failing) {
        zyl_raise_error(ZYL_ERROR_OOM);
        return nullptr;
      }
      return zyl_mem_acquire(zyl_default_allocator(), size);
    };
    base.mem_release = [](zyl_allocator*, void* p) { zyl_mem_release(zyl_default_allocator(), p); };
  }
};

struct Item {
  int value;
  zyl_priority_queue_node* node;
};

TEST(PriorityQueue, NodesFollowTheirItemsThroughPushesAndRemovals) {
  zyl_priority_queue queue;
  ASSERT_EQ(0, zyl_priority_queue_init_dynamic(&queue, zyl_default_allocator(), 2, sizeof(int), CompareInts));
  // Two items without nodes first: the backpointers made later hold null for them.
  int plain[] = {50, 5};
  for (int& v : plain) ASSERT_EQ(0, zyl_priority_queue_push(&queue, &v));
  std::mt19937 rng(7);
  std::vector<std::unique_ptr<zyl_priority_queue_node>> nodes;
  std::map<zyl_priority_queue_node*, int> value_of;
  for (int i = 0; i < 200; ++i) {
    int v = static_cast<int>(rng() % 1000);
    nodes.emplace_back(new zyl_priority_queue_node{SIZE_MAX});
    ASSERT_EQ(0, zyl_priority_queue_push_ref(&queue, &v, nodes.back().get()));
    value_of[nodes.back().get()] = v;
    if (i % 3 == 2) {
      zyl_priority_queue_node* victim = nodes[rng() % nodes.size()].get();
      if (victim->current_index != SIZE_MAX) {
        int out = -1;
        ASSERT_EQ(0, zyl_priority_queue_remove(&queue, &out, victim));
        EXPECT_EQ(value_of[victim], out);
        EXPECT_EQ(SIZE_MAX, victim->current_index);
      }
    }
    ASSERT_TRUE(zyl_priority_queue_is_valid(&queue));
    for (auto& n : nodes) {
      if (n->current_index != SIZE_MAX) {
        int* at = nullptr;
        ASSERT_EQ(0, zyl_array_list_get_at_ptr(&queue.container, reinterpret_cast<void**>(&at), n->current_index));
        ASSERT_EQ(value_of[n.get()], *at);
      }
    }
  }
  int prev = -1;
  int out = 0;
  while (zyl_priority_queue_size(&queue) > 0) {
    ASSERT_EQ(0, zyl_priority_queue_pop(&queue, &out));
    EXPECT_LE(prev, out);
    prev = out;
  }
  EXPECT_EQ(-1, zyl_priority_queue_pop(&queue, &out));
  EXPECT_EQ(ZYL_ERROR_PRIORITY_QUEUE_EMPTY, zyl_last_error());
  void* top = nullptr;
  EXPECT_EQ(-1, zyl_priority_queue_top(&queue, &top));
  EXPECT_EQ(ZYL_ERROR_PRIORITY_QUEUE_EMPTY, zyl_last_error());
  zyl_priority_queue_node stale{SIZE_MAX};
  EXPECT_EQ(-1, zyl_priority_queue_remove(&queue, &out, &stale));
  EXPECT_EQ(ZYL_ERROR_PRIORITY_QUEUE_BAD_NODE, zyl_last_error());
  zyl_priority_queue_clean_up(&queue);
}

TEST(PriorityQueue, StaticQueueFailures) {
  int heap[2];
  zyl_priority_queue queue;
  zyl_priority_queue_init_static(&queue, heap, 2, sizeof(int), CompareInts);
  EXPECT_EQ(2u, zyl_priority_queue_capacity(&queue));
  int v = 3;
  zyl_priority_queue_node node{SIZE_MAX};
  EXPECT_EQ(-1, zyl_priority_queue_push_ref(&queue, &v, &node));
  EXPECT_EQ(ZYL_ERROR_UNSUPPORTED_OPERATION, zyl_last_error());
  EXPECT_EQ(0u, zyl_priority_queue_size(&queue));
  EXPECT_EQ(SIZE_MAX, node.current_index);
  ASSERT_EQ(0, zyl_priority_queue_push(&queue, &v));
  v = 1;
  ASSERT_EQ(0, zyl_priority_queue_push(&queue, &v));
  EXPECT_EQ(-1, zyl_priority_queue_push(&queue, &v));
  EXPECT_EQ(ZYL_ERROR_LIST_EXCEEDS_MAX_SIZE, zyl_last_error());
  int* top = nullptr;
  ASSERT_EQ(0, zyl_priority_queue_top(&queue, reinterpret_cast<void**>(&top)));
  EXPECT_EQ(1, *top);
  zyl_priority_queue_clean_up(&queue);
}

// Records the order in which tasks ran and with which status.
struct Recorder {
  std::vector<std::pair<int, zyl_task_status>> runs;
};

struct TestTask {
  zyl_task task;
  int id;
  Recorder* recorder;
  zyl_task_scheduler* reschedule_into = nullptr;  // schedules `follow_up` now when run
  TestTask* follow_up = nullptr;
};

void RecordTask(zyl_task*, void* arg, zyl_task_status status) {
  auto* t = static_cast<TestTask*>(arg);
  t->recorder->runs.emplace_back(t->id, status);
  if (t->reschedule_into != nullptr && t->follow_up != nullptr) {
    zyl_task_scheduler_schedule_now(t->reschedule_into, &t->follow_up->task);
  }
}

void CheckNodes(const zyl_task_scheduler& s, const std::vector<std::unique_ptr<TestTask>>& tasks) {
  for (const auto& t : tasks) {
    const size_t idx = t->task.priority_queue_node.current_index;
    if (idx == SIZE_MAX) continue;
    zyl_task** at = nullptr;
    ASSERT_EQ(0, zyl_array_list_get_at_ptr(&s.timed_queue.container, reinterpret_cast<void**>(&at), idx));
    ASSERT_EQ(&t->task, *at);
  }
}

// Random now, future, cancel and run-all steps against a model ordered by
// run time, then scheduling order (future times are distinct: a heap does not
// order equal keys).
void RunModel(unsigned seed, SwitchAllocator* alloc, bool fail_sometimes, int* fallback_runs) {
  zyl_task_scheduler s;
  ASSERT_EQ(0, zyl_task_scheduler_init(&s, &alloc->base));
  std::mt19937 rng(seed);
  Recorder rec;
  std::vector<std::unique_ptr<TestTask>> tasks;
  struct Pending {
    uint64_t time;
    size_t seq;
    int id;
  };
  std::vector<Pending> model;
  std::vector<std::pair<int, zyl_task_status>> expected;
  size_t seq = 0;
  uint64_t now = 0;
  std::vector<uint64_t> used_times;
  bool used_fallback = false;
  for (int step = 0; step < 400; ++step) {
    const unsigned op = rng() % 10;
    if (fail_sometimes) alloc->failing = (rng() % 3 == 0);
    if (op < 3) {
      tasks.emplace_back(new TestTask{{}, static_cast<int>(tasks.size()), &rec});
      zyl_task_init(&tasks.back()->task, RecordTask, tasks.back().get(), "model");
      zyl_task_scheduler_schedule_now(&s, &tasks.back()->task);
      model.push_back({0, seq++, tasks.back()->id});
    } else if (op < 7) {
      uint64_t t;
      do {
        t = now + 1 + rng() % 500;
      } while (std::find(used_times.begin(), used_times.end(), t) != used_times.end());
      used_times.push_back(t);
      tasks.emplace_back(new TestTask{{}, static_cast<int>(tasks.size()), &rec});
      zyl_task_init(&tasks.back()->task, RecordTask, tasks.back().get(), "model");
      zyl_task_scheduler_schedule_future(&s, &tasks.back()->task, t);
      if (!zyl_linked_list_empty(&s.timed_list)) used_fallback = true;
      model.push_back({t, seq++, tasks.back()->id});
    } else if (op < 8 && !model.empty()) {
      const size_t k = rng() % model.size();
      zyl_task_scheduler_cancel_task(&s, &tasks[model[k].id]->task);
      expected.emplace_back(model[k].id, ZYL_TASK_STATUS_CANCELED);
      model.erase(model.begin() + static_cast<long>(k));
    } else {
      now += rng() % 300;
      std::stable_sort(model.begin(), model.end(), [](const Pending& a, const Pending& b) {
        return a.time != b.time ? a.time < b.time : a.seq < b.seq;
      });
      std::vector<Pending> rest;
      for (const Pending& p : model) {
        if (p.time <= now) expected.emplace_back(p.id, ZYL_TASK_STATUS_RUN_READY);
        else rest.push_back(p);
      }
      model = rest;
      zyl_task_scheduler_run_all(&s, now);
    }
    ASSERT_EQ(expected, rec.runs) << "step " << step;
    CheckNodes(s, tasks);
    uint64_t next = 0;
    const bool has = zyl_task_scheduler_has_tasks(&s, &next);
    ASSERT_EQ(!model.empty(), has);
    if (!model.empty()) {
      uint64_t want = UINT64_MAX;
      for (const Pending& p : model) want = std::min(want, p.time);
      ASSERT_EQ(want, next);
    } else {
      ASSERT_EQ(UINT64_MAX, next);
    }
  }
  alloc->failing = false;
  if (!fail_sometimes) {
    EXPECT_FALSE(used_fallback);
  }
  if (used_fallback) ++*fallback_runs;
  const size_t before = rec.runs.size();
  zyl_task_scheduler_clean_up(&s);
  EXPECT_EQ(before + model.size(), rec.runs.size());
  for (size_t i = before; i < rec.runs.size(); ++i) EXPECT_EQ(ZYL_TASK_STATUS_CANCELED, rec.runs[i].second);
}

TEST(TaskScheduler, RandomStepsMatchTheModel) {
  SwitchAllocator alloc;
  int fallback_runs = 0;
  for (unsigned seed = 1; seed <= 20; ++seed) RunModel(seed, &alloc, false, &fallback_runs);
}

TEST(TaskScheduler, HeapThatCannotGrowFallsBackToTheSortedList) {
  SwitchAllocator alloc;
  int fallback_runs = 0;
  for (unsigned seed = 100; seed <= 120; ++seed) RunModel(seed, &alloc, true, &fallback_runs);
  EXPECT_GE(fallback_runs, 5);  // the seeds exercise the list, mixed with the heap
}

TEST(TaskScheduler, EqualTimesAndTasksScheduledWhileRunning) {
  zyl_task_scheduler s;
  ASSERT_EQ(0, zyl_task_scheduler_init(&s, zyl_default_allocator()));
  Recorder rec;
  TestTask a{{}, 1, &rec}, b{{}, 2, &rec}, c{{}, 3, &rec};
  zyl_task_init(&a.task, RecordTask, &a, "a");
  zyl_task_init(&b.task, RecordTask, &b, "b");
  zyl_task_init(&c.task, RecordTask, &c, "c");
  a.reschedule_into = &s;
  a.follow_up = &c;
  zyl_task_scheduler_schedule_future(&s, &a.task, 10);
  zyl_task_scheduler_schedule_future(&s, &b.task, 10);
  uint64_t next = 0;
  EXPECT_TRUE(zyl_task_scheduler_has_tasks(&s, &next));
  EXPECT_EQ(10u, next);
  zyl_task_scheduler_run_all(&s, 10);
  ASSERT_EQ(2u, rec.runs.size());  // c waits for the next run-all
  EXPECT_TRUE(zyl_task_scheduler_has_tasks(&s, &next));
  EXPECT_EQ(0u, next);
  zyl_task_scheduler_run_all(&s, 10);
  ASSERT_EQ(3u, rec.runs.size());
  EXPECT_EQ(3, rec.runs[2].first);
  EXPECT_FALSE(zyl_task_scheduler_has_tasks(&s, &next));
  EXPECT_EQ(UINT64_MAX, next);

  // Cancelling an idle task still calls it once.
  zyl_task_scheduler_cancel_task(&s, &b.task);
  ASSERT_EQ(4u, rec.runs.size());
  EXPECT_EQ(std::make_pair(2, ZYL_TASK_STATUS_CANCELED), rec.runs[3]);
  zyl_task_scheduler_clean_up(&s);
}

TEST(TaskScheduler, CleanUpCancelsTasksThatScheduleMore) {
  zyl_task_scheduler s;
  ASSERT_EQ(0, zyl_task_scheduler_init(&s, zyl_default_allocator()));
  Recorder rec;
  TestTask first{{}, 1, &rec}, second{{}, 2, &rec}, third{{}, 3, &rec};
  zyl_task_init(&first.task, RecordTask, &first, "first");
  zyl_task_init(&second.task, RecordTask, &second, "second");
  zyl_task_init(&third.task, RecordTask, &third, "third");
  first.reschedule_into = &s;
  first.follow_up = &second;
  second.reschedule_into = &s;
  second.follow_up = &third;
  zyl_task_scheduler_schedule_future(&s, &first.task, 1000);
  zyl_task_scheduler_clean_up(&s);
  ASSERT_EQ(3u, rec.runs.size());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::make_pair(i + 1, ZYL_TASK_STATUS_CANCELED), rec.runs[i]);
  EXPECT_STREQ("<Running>", zyl_task_status_to_c_str(ZYL_TASK_STATUS_RUN_READY));
  EXPECT_STREQ("<Canceled>", zyl_task_status_to_c_str(ZYL_TASK_STATUS_CANCELED));
  EXPECT_STREQ("<Unknown>", zyl_task_status_to_c_str(static_cast<zyl_task_status>(7)));
}

}  // namespace
