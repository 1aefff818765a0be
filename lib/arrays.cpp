#include "arrays.hpp"

#include <cstddef>
#include <limits>
#include <new>

#include <sys/mman.h>

namespace tambor {

FloatArray float_array(std::size_t n, std::size_t align)
{
    // No object can be larger than the largest pointer difference: such sizes
    // are refused before the allocator is asked.
    constexpr auto most = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (n > (most - align) / sizeof(float)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(float);
    // aligned_alloc wants a size that is a multiple of the alignment; an
    // empty array still gets one block, so that data is never null.
    const std::size_t whole = (bytes + align - 1) / align * align;
    void* p = std::aligned_alloc(align, whole == 0 ? align : whole);
    if (p == nullptr) throw std::bad_alloc();
    return {std::unique_ptr<float[], FreeMemory>(static_cast<float*>(p)), n};
}

FloatArray image_array(std::size_t n)
{
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    FloatArray a = float_array(n, huge_page);
#ifdef MADV_HUGEPAGE
    // Only advice: where transparent huge pages are off, the array simply
    // takes ordinary pages.
    if (n * sizeof(float) >= huge_page)
        ::madvise(a.data.get(), (n * sizeof(float) + huge_page - 1) / huge_page * huge_page, MADV_HUGEPAGE);
#endif
    return a;
}

}  // namespace tambor
