#include "cmap.h"

#include <cstdlib>
#include <cstring>

namespace {

bool usable(const cmap *m) { return m != nullptr && m->head != nullptr && m->mutex != nullptr; }

bool pkey_ok(const char *key) { return key != nullptr && strnlen(key, CMAP_KEY_MAX + 1) <= CMAP_KEY_MAX; }

// The entry before the first one that matches, or NULL. Caller holds the lock.
template <typename Match>
cmap_entry *find_prev(cmap *m, Match match) {
  for (cmap_entry *prev = m->head; prev->next != nullptr; prev = prev->next) {
    if (prev->next->value != nullptr && match(prev->next)) return prev;
  }
  return nullptr;
}

template <typename Match, typename SetKey>
int insert(cmap *m, void *value, Match match, SetKey set_key) {
  cmtx_hold hold(m->mutex);
  if (find_prev(m, match) != nullptr) return -2;
  auto *e = static_cast<cmap_entry *>(std::calloc(1, sizeof(cmap_entry)));
  if (e == nullptr) return -1;
  set_key(e);
  e->value = value;
  m->tail->next = e;
  m->tail = e;
  ++m->count;
  return 0;
}

template <typename Match>
void *find(cmap *m, Match match) {
  cmtx_hold hold(m->mutex);
  cmap_entry *prev = find_prev(m, match);
  return prev != nullptr ? prev->next->value : nullptr;
}

template <typename Match>
int erase(cmap *m, Match match) {
  cmtx_hold hold(m->mutex);
  cmap_entry *prev = find_prev(m, match);
  if (prev == nullptr) return -1;
  cmap_entry *e = prev->next;
  prev->next = e->next;
  if (m->tail == e) m->tail = prev;
  --m->count;
  std::free(e);
  return 0;
}

void free_entries(cmap *m) {
  cmap_entry *e = m->head->next;
  while (e != nullptr) {
    cmap_entry *next = e->next;
    std::free(e->value);
    std::free(e);
    e = next;
  }
  m->head->next = nullptr;
  m->tail = m->head;
  m->count = 0;
}

}  // namespace

int cmap_init(cmap *m) {
  if (m == nullptr) return -1;
  std::memset(m, 0, sizeof(*m));
  m->head = static_cast<cmap_entry *>(std::calloc(1, sizeof(cmap_entry)));
  m->mutex = cmtx_create();
  if (m->head == nullptr || m->mutex == nullptr) {
    std::free(m->head);
    cmtx_delete(m->mutex);
    std::memset(m, 0, sizeof(*m));
    return -1;
  }
  m->tail = m->head;
  return 0;
}

int cmap_destory(cmap *m) {
  if (!usable(m)) return -1;
  cmtx_enter(m->mutex);
  free_entries(m);
  std::free(m->head);
  m->head = m->tail = nullptr;
  cmtx mutex = m->mutex;
  m->mutex = nullptr;
  cmtx_leave(mutex);
  cmtx_delete(mutex);
  return 0;
}

void cmap_clear(cmap *m) {
  if (!usable(m)) return;
  cmtx_hold hold(m->mutex);
  free_entries(m);
}

int cmap_is_empty(cmap *m) { return (!usable(m) || m->head->next == nullptr) ? 1 : 0; }

int cmap_size(cmap *m) { return m != nullptr ? m->count : 0; }

int cmap_ikey_insert(cmap *m, int key, void *value) {
  if (!usable(m) || value == nullptr) return -1;
  return insert(
      m, value, [key](const cmap_entry *e) { return e->key.ikey == key; },
      [key](cmap_entry *e) { e->key.ikey = key; });
}

void *cmap_ikey_find(cmap *m, int key) {
  if (!usable(m)) return nullptr;
  return find(m, [key](const cmap_entry *e) { return e->key.ikey == key; });
}

int cmap_ikey_erase(cmap *m, int key) {
  if (!usable(m)) return -1;
  return erase(m, [key](const cmap_entry *e) { return e->key.ikey == key; });
}

int cmap_pkey_insert(cmap *m, const char *key, void *value) {
  if (!usable(m) || value == nullptr || !pkey_ok(key)) return -1;
  return insert(
      m, value, [key](const cmap_entry *e) { return std::strcmp(e->key.pkey, key) == 0; },
      [key](cmap_entry *e) { std::strcpy(e->key.pkey, key); });
}

void *cmap_pkey_find(cmap *m, const char *key) {
  if (!usable(m) || !pkey_ok(key)) return nullptr;
  return find(m, [key](const cmap_entry *e) { return std::strcmp(e->key.pkey, key) == 0; });
}

int cmap_pkey_erase(cmap *m, const char *key) {
  if (!usable(m) || !pkey_ok(key)) return -1;
  return erase(m, [key](const cmap_entry *e) { return std::strcmp(e->key.pkey, key) == 0; });
}

cmap_entry *cmap_index_get(cmap *m, int i) {
  if (!usable(m) || i < 0) return nullptr;
  cmtx_hold hold(m->mutex);
  cmap_entry *e = m->head->next;
  for (int n = 0; e != nullptr && n < i; ++n) e = e->next;
  return e;
}
