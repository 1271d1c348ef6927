#pragma once
// An insertion-ordered map keyed either by an int or by a string of at most 63
// characters (one map uses one kind of key throughout). Every operation but
// cmap_size and cmap_is_empty holds the map's mutex.
//
// Values are owned by the map: they must come from malloc, cmap_destory and
// cmap_clear free them, and erasing an entry hands its value back to the
// caller. A stored value is never NULL (find answers NULL for a missing key).
#include "cmtx.h"

inline constexpr int CMAP_KEY_MAX = 63;

struct cmap_entry {
  union {
    int ikey;
    char pkey[CMAP_KEY_MAX + 1];
  } key;
  void *value;
  cmap_entry *next;
};

struct cmap {
  cmap_entry *head;  // sentinel: no key, no value
  cmap_entry *tail;  // last entry; the sentinel when empty
  int count;
  cmtx mutex;
};

// Builds the sentinel and the mutex. Returns 0, or -1 (map left unusable, every
// later operation refused) when memory runs out or m is NULL.
int cmap_init(cmap *m);
// Frees every entry, the sentinel and every value. The map must be initialised
// again before reuse. 0, or -1 for NULL.
int cmap_destory(cmap *m);
// Frees all entries and their values; the map stays usable.
void cmap_clear(cmap *m);
// 1 when the map holds no entry (also for NULL or an unusable map), else 0.
int cmap_is_empty(cmap *m);
// Number of entries (read without the lock); 0 for NULL.
int cmap_size(cmap *m);

// 0 added at the end; -2 when the key exists (nothing changes); -1 when memory
// runs out, or for a NULL map, NULL value, NULL key or a key over 63 characters.
int cmap_ikey_insert(cmap *m, int key, void *value);
void *cmap_ikey_find(cmap *m, int key);
// 0 after unlinking the entry (its value is NOT freed), -1 when there is none.
int cmap_ikey_erase(cmap *m, int key);

int cmap_pkey_insert(cmap *m, const char *key, void *value);
void *cmap_pkey_find(cmap *m, const char *key);
int cmap_pkey_erase(cmap *m, const char *key);

// The i-th entry in insertion order (0 = oldest), or NULL when out of range.
cmap_entry *cmap_index_get(cmap *m, int i);
