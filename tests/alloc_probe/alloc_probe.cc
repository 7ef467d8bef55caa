// Preloaded into the real program by a test: counts every heap allocation in a shared counter
// file, so the test can see whether the door allocates after its start-up.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* pointer, std::size_t size);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t size);

namespace {

std::atomic<std::uint64_t>* counter = nullptr;
bool opened = false;

void Count() {
  if (!opened) {
    opened = true;  // set first: what follows must not count itself into a loop
    const char* path = getenv("QUIZLORD_ALLOC_COUNT");
    if (path == nullptr) return;
    int fd = open(path, O_RDWR);
    if (fd < 0) return;
    void* map = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map != MAP_FAILED) counter = static_cast<std::atomic<std::uint64_t>*>(map);
  }
  if (counter) counter->fetch_add(1);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  Count();
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  Count();
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* pointer, std::size_t size) {
  Count();
  return __libc_realloc(pointer, size);
}

extern "C" int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
  Count();
  *out = __libc_memalign(alignment, size);
  return *out ? 0 : 12;
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
  Count();
  return __libc_memalign(alignment, size);
}
