// Heap allocations per frame in a steady view of the demo scene, counted by
// this program's own malloc and operator new. An allocation is the viewer's
// when the first caller outside the C and C++ runtimes lies in this program
// (the viewer's code is linked into it); else it is the GL driver's or the
// platform libraries'. A steady view makes none of the viewer's own.
#include "Core/Application.h"
#include "DemoScene.h"
#include "Render/Render.h"
#include "Shell/Shell.h"
#include "TestSupport.h"

#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NADRO_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(NADRO_UNDER_ASAN)
#define NADRO_COUNTS_ALLOCATIONS 0  // the sanitizer owns malloc
#else
#define NADRO_COUNTS_ALLOCATIONS 1
#endif

namespace {

struct TRange {
  uintptr_t Begin = 0, End = 0;
  bool Holds(uintptr_t address) const { return address >= Begin && address < End; }
};

// This program's code, and the runtimes whose frames stand between an
// allocation and the code that asked for it.
TRange Program;
TRange Runtimes[4];
int RuntimeCount = 0;

std::atomic<bool> Counting{false};
thread_local bool InHook = false;
std::atomic<long> OurAllocations{0};
std::atomic<long> OtherAllocations{0};

bool InRuntime(uintptr_t address) {
  for (int i = 0; i < RuntimeCount; ++i)
    if (Runtimes[i].Holds(address)) return true;
  return false;
}

[[maybe_unused]] void CountAllocation() {
  if (!Counting.load(std::memory_order_relaxed) || InHook) return;
  InHook = true;
  void* frames[24];
  const int depth = backtrace(frames, 24);
  // Frame 0 is this function and frame 1 the replaced allocator: skip both.
  bool ours = false;
  for (int i = 2; i < depth; ++i) {
    const auto address = reinterpret_cast<uintptr_t>(frames[i]);
    if (InRuntime(address)) continue;
    ours = Program.Holds(address);
    break;
  }
  (ours ? OurAllocations : OtherAllocations).fetch_add(1, std::memory_order_relaxed);
  InHook = false;
}

int FindRanges(dl_phdr_info* info, size_t, void*) {
  const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
  const bool program = name.empty();
  const bool runtime = name.find("/libc.so") != std::string::npos || name.find("/libstdc++.so") != std::string::npos ||
                       name.find("/libgcc_s.so") != std::string::npos || name.find("/libm.so") != std::string::npos;
  if (!program && !runtime) return 0;
  TRange range{UINTPTR_MAX, 0};
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD || (header.p_flags & PF_X) == 0) continue;
    range.Begin = std::min<uintptr_t>(range.Begin, info->dlpi_addr + header.p_vaddr);
    range.End = std::max<uintptr_t>(range.End, info->dlpi_addr + header.p_vaddr + header.p_memsz);
  }
  if (program && Program.End == 0) Program = range;
  else if (runtime && RuntimeCount < 4) Runtimes[RuntimeCount++] = range;
  return 0;
}

}  // namespace

#if NADRO_COUNTS_ALLOCATIONS
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);

void* malloc(size_t size) {
  CountAllocation();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  CountAllocation();
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  CountAllocation();
  return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
  CountAllocation();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, size_t alignment, size_t size) {
  CountAllocation();
  *result = __libc_memalign(alignment, size);
  return *result != nullptr || size == 0 ? 0 : ENOMEM;
}
void free(void* block) { __libc_free(block); }
}

void* operator new(size_t size) {
  CountAllocation();
  if (void* block = __libc_malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](size_t size) {
  CountAllocation();
  if (void* block = __libc_malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  CountAllocation();
  return __libc_malloc(size != 0 ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  CountAllocation();
  return __libc_malloc(size != 0 ? size : 1);
}
void operator delete(void* block) noexcept { __libc_free(block); }
void operator delete[](void* block) noexcept { __libc_free(block); }
void operator delete(void* block, size_t) noexcept { __libc_free(block); }
void operator delete[](void* block, size_t) noexcept { __libc_free(block); }
#endif

namespace {

namespace fs = std::filesystem;

constexpr int kWarmFrames = 40;     // past the first FPS update and the toggle delay
constexpr int kCountedFrames = 60;

TEST(FrameAllocationTest, SteadyDemoViewAllocatesNothingInTheViewersCode) {
  if (!NADRO_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator cannot be replaced";
  ResetViewerState();
  const fs::path root = fs::path(::testing::TempDir()) / ("nadro_frame_allocations_" + std::to_string(getpid()));
  fs::remove_all(root);
  Demo::TSceneSummary summary;
  std::string error;
  ASSERT_TRUE(Demo::WriteDemoScene(root.string(), summary, error)) << error;
  const fs::path previous = fs::current_path();
  fs::current_path(root);

  // Resolve the unwinder and the ranges before anything is counted.
  void* warm[4];
  backtrace(warm, 4);
  dl_iterate_phdr(FindRanges, nullptr);
  ASSERT_NE(Program.End, 0u);

  TMessageBoxRecorder boxes;
  RunOptions = TRunOptions{};
  RunOptions.FrameLimit = kWarmFrames + kCountedFrames;
  ASSERT_TRUE(OpenGLWindow("OpenGL Nadro Project", 640, 480, 16, false));
  ASSERT_TRUE(boxes.Boxes().empty()) << boxes.Boxes()[0].Text;
  ASSERT_EQ(ShowOverlay, 1) << "the overlay is part of the steady view";
  SetPassHook([](int framesDrawn) { Counting = framesDrawn >= kWarmFrames && framesDrawn < kWarmFrames + kCountedFrames; });
  OurAllocations = 0;
  OtherAllocations = 0;
  EXPECT_EQ(RunMainLoop(), kExitShown);
  Counting = false;
  SetPassHook({});
  fs::current_path(previous);
  fs::remove_all(root);
  ResetViewerState();

  std::printf("allocations per frame: viewer %.2f, driver and platform %.2f\n",
              static_cast<double>(OurAllocations) / kCountedFrames, static_cast<double>(OtherAllocations) / kCountedFrames);
  EXPECT_EQ(OurAllocations, 0) << "in " << kCountedFrames << " frames";
}

}  // namespace
