#pragma once
// The memory behind the rings (internal to the ring layer). Kind 2 regions
// live in a process-wide map keyed by ring name, one reference per handle;
// kind 1 regions are System V segments keyed by a file in the current folder.
#include <mutex>

namespace camd::ring {

// Held while a party attaches to or detaches from a ring, so that two parties
// never take the same user record. Put and get never take it.
std::unique_lock<std::mutex> attach_lock();

// The region of ring name, bytes long (zeroed when new), with one more
// reference; NULL (logged) on failure or when an existing region has another size.
void *region_acquire(const char *name, int bytes, int kind);
// Drops the reference taken by region_acquire; the last one frees the region.
void region_release(const char *name, void *region, int kind);

}  // namespace camd::ring
