// The watch of a window: which X events, as they come on the wire, tell that
// the X server destroyed the watched window.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "plot/display.hpp"

namespace tambor::plot {
namespace {

constexpr std::uint32_t watched = 0x00400001;
constexpr std::uint32_t root = 0x0000050d;
constexpr unsigned char destroy_notify = 17, unmap_notify = 18, create_notify = 16;
constexpr unsigned char sent = 0x80;  // added to the code of an event a client sent

// An event of `code` for a selection on `selected` about `window`, in this
// machine's byte order, as a DestroyNotify (or an UnmapNotify) is laid out.
std::array<unsigned char, 32> event(unsigned char code, std::uint32_t selected, std::uint32_t window)
{
    std::array<unsigned char, 32> e{};
    e[0] = code;
    e[2] = 0x12;  // the sequence number
    std::memcpy(e.data() + 4, &selected, sizeof selected);
    std::memcpy(e.data() + 8, &window, sizeof window);
    return e;
}

TEST(WindowWatch, OnlyTheServersDestroyNotifyOfTheWindowEndsIt)
{
    const struct {
        const char* what;
        std::array<unsigned char, 32> event;
        bool destroyed;
    } cases[] = {
        {"the server destroyed the window", event(destroy_notify, watched, watched), true},
        {"another client sent it (SendEvent)", event(destroy_notify | sent, watched, watched), false},
        {"another window destroyed", event(destroy_notify, watched + 1, watched + 1), false},
        {"told to the root window's selection", event(destroy_notify, root, watched), false},
        {"the window unmapped", event(unmap_notify, watched, watched), false},
        {"a window made", event(create_notify, watched, watched), false},
        {"an error (code 0)", event(0, watched, watched), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tells_destroyed(c.event, watched), c.destroyed);
    }
}

}  // namespace
}  // namespace tambor::plot
