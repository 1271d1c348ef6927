/*
 * Tests a map that keeps entries in insertion order and takes int or string keys. Ownership of the
 * heap values runs through the tests: a successful insert gives the value to the map, which frees
 * it on clear, while a refused insert or an erase leaves it with the caller. That is why some
 * tests free values themselves and others do not. The last test checks that looking up a key and
 * adding it are one step when threads compete.
 */
#include "cmap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Values must come from malloc because the map releases them itself.
int *boxed(int v) {
  auto *p = static_cast<int *>(std::malloc(sizeof(int)));
  *p = v;
  return p;
}

// The index must be in range: cmap_index_get returns null otherwise, and the result is
// dereferenced unchecked.
int value_at(cmap *m, int i) { return *static_cast<int *>(cmap_index_get(m, i)->value); }

class CmapTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(cmap_init(&map), 0); }
  void TearDown() override { cmap_destory(&map); }
  cmap map{};
};

TEST_F(CmapTest, KeepsInsertionOrder) {
  for (int k : {30, 10, 20}) ASSERT_EQ(cmap_ikey_insert(&map, k, boxed(k * 2)), 0);
  ASSERT_EQ(cmap_size(&map), 3);
  EXPECT_EQ(value_at(&map, 0), 60);
  EXPECT_EQ(value_at(&map, 1), 20);
  EXPECT_EQ(value_at(&map, 2), 40);
  EXPECT_EQ(cmap_index_get(&map, 3), nullptr);
  EXPECT_EQ(cmap_index_get(&map, -1), nullptr);
  EXPECT_EQ(cmap_is_empty(&map), 0);
}

TEST_F(CmapTest, DuplicateKeyKeepsFirstValue) {
  struct Case {
    bool string_key;
  };
  for (Case c : {Case{false}, Case{true}}) {
    SCOPED_TRACE(c.string_key ? "string key" : "int key");
    // Frees the value left by the int key round, so the string key round starts from an empty map.
    cmap_clear(&map);
    int *first = boxed(1);
    int *second = boxed(2);
    if (c.string_key) {
      ASSERT_EQ(cmap_pkey_insert(&map, "NVR", first), 0);
      EXPECT_EQ(cmap_pkey_insert(&map, "NVR", second), -2);
      EXPECT_EQ(cmap_pkey_find(&map, "NVR"), first);
    } else {
      ASSERT_EQ(cmap_ikey_insert(&map, 7, first), 0);
      EXPECT_EQ(cmap_ikey_insert(&map, 7, second), -2);
      EXPECT_EQ(cmap_ikey_find(&map, 7), first);
    }
    EXPECT_EQ(cmap_size(&map), 1);
    // The refused value still belongs to the test; first belongs to the map and must not be freed
    // here.
    std::free(second);
  }
}

TEST_F(CmapTest, EraseHandsValueBackAndTailFollows) {
  int *a = boxed(1);
  int *b = boxed(2);
  ASSERT_EQ(cmap_pkey_insert(&map, "a", a), 0);
  ASSERT_EQ(cmap_pkey_insert(&map, "b", b), 0);
  // The erased entry is the last one, so the map has to move its tail back to "a" for the insert
  // of "c" to link up.
  ASSERT_EQ(cmap_pkey_erase(&map, "b"), 0);
  EXPECT_EQ(cmap_pkey_erase(&map, "b"), -1);
  EXPECT_EQ(cmap_pkey_find(&map, "b"), nullptr);
  EXPECT_EQ(*b, 2);  // not freed by the map: the caller owns it again
  std::free(b);
  // The next insert goes after "a", the entry before the erased tail.
  int *c = boxed(3);
  ASSERT_EQ(cmap_pkey_insert(&map, "c", c), 0);
  ASSERT_EQ(cmap_size(&map), 2);
  EXPECT_STREQ(cmap_index_get(&map, 0)->key.pkey, "a");
  EXPECT_STREQ(cmap_index_get(&map, 1)->key.pkey, "c");
  // Erasing everything leaves an empty, usable map.
  EXPECT_EQ(cmap_pkey_erase(&map, "a"), 0);
  EXPECT_EQ(cmap_pkey_erase(&map, "c"), 0);
  std::free(a);
  std::free(c);
  // Here 1 means empty, unlike the array queue's 0.
  EXPECT_EQ(cmap_is_empty(&map), 1);
  ASSERT_EQ(cmap_pkey_insert(&map, "d", boxed(4)), 0);
  EXPECT_STREQ(cmap_index_get(&map, 0)->key.pkey, "d");
}

TEST_F(CmapTest, StringKeysCompareExactly) {
  ASSERT_EQ(cmap_pkey_insert(&map, "ircut", boxed(1)), 0);
  EXPECT_EQ(cmap_pkey_find(&map, "IRCUT"), nullptr);
  EXPECT_EQ(cmap_pkey_find(&map, "ircu"), nullptr);
  EXPECT_NE(cmap_pkey_find(&map, "ircut"), nullptr);
}

TEST_F(CmapTest, BadArgumentsAreRefused) {
  const std::string longest(CMAP_KEY_MAX, 'k');
  // A key of exactly CMAP_KEY_MAX characters is accepted; one more is refused rather than cut.
  const std::string too_long(CMAP_KEY_MAX + 1, 'k');
  int v = 0;
  EXPECT_EQ(cmap_pkey_insert(&map, longest.c_str(), boxed(1)), 0);
  // The address of a local may be passed only where the insert must fail, since a stored value
  // would later be freed by the map.
  EXPECT_EQ(cmap_pkey_insert(&map, too_long.c_str(), &v), -1);
  EXPECT_EQ(cmap_pkey_insert(&map, nullptr, &v), -1);
  EXPECT_EQ(cmap_pkey_insert(&map, "x", nullptr), -1);
  EXPECT_EQ(cmap_ikey_insert(&map, 1, nullptr), -1);
  EXPECT_EQ(cmap_pkey_find(&map, nullptr), nullptr);
  EXPECT_EQ(cmap_pkey_erase(&map, nullptr), -1);
  EXPECT_EQ(cmap_size(&map), 1);
  EXPECT_EQ(cmap_ikey_insert(nullptr, 1, &v), -1);
  EXPECT_EQ(cmap_ikey_find(nullptr, 1), nullptr);
  EXPECT_EQ(cmap_index_get(nullptr, 0), nullptr);
  EXPECT_EQ(cmap_is_empty(nullptr), 1);
  EXPECT_EQ(cmap_size(nullptr), 0);
}

TEST_F(CmapTest, ClearFreesValuesAndKeepsMapUsable) {
  for (int k = 0; k < 5; ++k) ASSERT_EQ(cmap_ikey_insert(&map, k, boxed(k)), 0);
  cmap_clear(&map);  // the leak checker of the sanitizer build sees the values go
  EXPECT_EQ(cmap_size(&map), 0);
  EXPECT_EQ(cmap_is_empty(&map), 1);
  ASSERT_EQ(cmap_ikey_insert(&map, 3, boxed(3)), 0);
  EXPECT_EQ(value_at(&map, 0), 3);
}

TEST_F(CmapTest, ConcurrentInsertsOfOneKeyAddItOnce) {
  std::vector<std::thread> threads;
  std::vector<int> results(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      int *v = boxed(t);
      // Each thread writes its own element of results, and the vector is read only after the
      // joins, so it needs no lock.
      results[t] = cmap_ikey_insert(&map, 42, v);
      // Seven of the eight threads get here and still own their values.
      if (results[t] != 0) std::free(v);
    });
  }
  for (auto &th : threads) th.join();
  int added = 0;
  for (int r : results) added += (r == 0);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(cmap_size(&map), 1);
}

}  // namespace
