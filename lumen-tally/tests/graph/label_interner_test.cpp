// The process-wide label interner, also under concurrent first calls.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lumen_tally/stats/label_interner.hpp"

namespace {

using lumen_tally::intern_static_str;

TEST(LabelInterner, OneStoredCopyPerExactText) {
  // The interner is shared by the whole process, so counts are compared with a starting value
  // rather than with fixed numbers. The growth of 2 holds only while neither spelling was interned
  // before this point.
  const std::size_t before = lumen_tally::interned_text_count();
  const std::string_view first = intern_static_str(std::string("interner-test-kind"));
  const std::string_view second = intern_static_str(std::string("interner-test-kind"));
  EXPECT_EQ(first, "interner-test-kind");
  // Both temporary strings are gone by now. Equal addresses show that the second call returned the
  // copy stored by the first; comparing the text alone would not.
  EXPECT_EQ(first.data(), second.data());
  const std::string_view upper = intern_static_str(std::string("Interner-Test-Kind"));
  EXPECT_NE(upper.data(), first.data());
  EXPECT_EQ(lumen_tally::interned_text_count(), before + 2);

  // Longer than any small-string buffer, and many texts so the set rehashes:
  // earlier views must stay valid.
  const std::string_view long_text = intern_static_str(std::string(200, 'x'));
  for (int i = 0; i < 2000; ++i) (void)intern_static_str("interner-test-" + std::to_string(i));
  EXPECT_EQ(intern_static_str(std::string(200, 'x')).data(), long_text.data());
  EXPECT_EQ(first, "interner-test-kind");
  EXPECT_EQ(intern_static_str(std::string("interner-test-kind")).data(), first.data());
}

TEST(LabelInterner, EmptyTextKeepsNoStorage) {
  const std::size_t before = lumen_tally::interned_text_count();
  EXPECT_TRUE(intern_static_str(std::string()).empty());
  EXPECT_EQ(lumen_tally::interned_text_count(), before);
}

TEST(LabelInterner, ConcurrentCallersShareOneCopyOfEachNewText) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 200;
  const std::size_t before = lumen_tally::interned_text_count();
  std::vector<std::vector<const char*>> seen(kThreads, std::vector<const char*>(kTexts));
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ready.fetch_add(1);
      // Each thread spins until all eight have started, so that their first calls overlap instead
      // of running one after another.
      while (ready.load() < kThreads) {
      }
      for (int i = 0; i < kTexts; ++i) {
        // Thread 1 starts at text 37 and thread 7 at 259 % 200 = 59. As i runs from 0 to 199, each
        // thread still visits each text exactly once.
        const int k = (i + t * 37) % kTexts;  // different threads meet on different texts first
        // No lock is needed: the rows are sized before the threads start, and each thread writes
        // only its own.
        seen[t][k] = intern_static_str("concurrent-label-" + std::to_string(k)).data();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int k = 0; k < kTexts; ++k) {
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t][k], seen[0][k]) << k;
    // Building the view from a bare pointer reads up to a null character, so the stored copy must
    // be null-terminated.
    EXPECT_EQ(std::string_view(seen[0][k]), "concurrent-label-" + std::to_string(k));
  }
  // 1600 calls add only 200 entries.
  EXPECT_EQ(lumen_tally::interned_text_count(), before + kTexts);
}

}  // namespace
