// kmalloc / kzalloc / kfree and coherent DMA memory.
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel_internal.h"

extern "C" {
#include <linux/dma-mapping.h>
#include <linux/slab.h>
}

using camd::kernel::internal::live_add;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

extern "C" {

// Serves kernel memory calls from the C heap and counts what is still allocated. Each allocator
// asks should_fail first, so a planned failure looks to the caller like running out of memory.
// kzalloc goes through kmalloc, so the two share one failure name and one live count, which kfree
// lowers. Coherent memory is zeroed and page-aligned with its own address as the DMA handle, and
// dma_common_mmap hands out a pointer into it.
void *kmalloc(size_t size, gfp_t flags) {
  if (should_fail("kmalloc")) return nullptr;
  // malloc(0) may return null, which a caller would take for a failure, so a size of 0 asks for
  // one byte.
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  if ((flags & __GFP_ZERO) != 0) std::memset(p, 0, size);
  live_add("kmalloc", 1);
  return p;
}

void *kzalloc(size_t size, gfp_t flags) { return kmalloc(size, flags | __GFP_ZERO); }

void kfree(const void *p) {
  if (p == nullptr) return;
  live_add("kmalloc", -1);
  std::free(const_cast<void *>(p));
}

void *dma_alloc_coherent(struct device *, size_t size, dma_addr_t *handle, gfp_t) {
  if (should_fail("dma_alloc_coherent")) return nullptr;
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192. A size of 0 stays 0 and is
  // given one page below.
  size_t rounded = (size + PAGE_SIZE - 1) & ~(PAGE_SIZE - 1);
  void *p = std::aligned_alloc(PAGE_SIZE, rounded == 0 ? PAGE_SIZE : rounded);
  if (p == nullptr) return nullptr;
  std::memset(p, 0, rounded);
  *handle = reinterpret_cast<uintptr_t>(p);
  live_add("dma_coherent", 1);
  trace("dma_alloc_coherent " + std::to_string(size));
  return p;
}

void dma_free_coherent(struct device *, size_t size, void *cpu_addr, dma_addr_t) {
  if (cpu_addr == nullptr) return;
  trace("dma_free_coherent " + std::to_string(size));
  live_add("dma_coherent", -1);
  std::free(cpu_addr);
}

int dma_common_mmap(struct device *, struct vm_area_struct *vma, void *cpu_addr, dma_addr_t, size_t size) {
  unsigned long len = vma->vm_end - vma->vm_start;
  unsigned long off = vma->vm_pgoff << PAGE_SHIFT;
  unsigned long pages = (size + PAGE_SIZE - 1) >> PAGE_SHIFT;
  // The offset is checked first, so the subtraction cannot wrap below zero. For a buffer of 3
  // pages and offset 1, a length of 2 pages is accepted and 3 pages give -ENXIO.
  if (vma->vm_pgoff >= pages || ((len + PAGE_SIZE - 1) >> PAGE_SHIFT) > pages - vma->vm_pgoff) return -ENXIO;
  vma->host_addr = static_cast<char *>(cpu_addr) + off;
  return 0;
}

}  // extern "C"
