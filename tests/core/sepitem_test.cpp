// The item walk of the list texts over a text beyond 2 GiB. The text is one small block of
// memory mapped over and over, and a page of its own at the end, so the test needs next to no
// memory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#include "sepitem.h"

using namespace ORVIDA;

namespace
{

// `chunks` times a block of 2 MiB of 'x', then a page whose first bytes are `tail`.
class HugeText
{
public:
    HugeText(size_t chunks, const std::string &tail)
        : mMapped(chunks * kChunk + kPage), mSize(chunks * kChunk + tail.size())
    {
        int fd = memfd_create("hugetext", 0);
        if (fd < 0) return;
        void *area =
            mmap(nullptr, mMapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area != MAP_FAILED) {
            mData = static_cast<char *>(area);
            if (!fill(fd, chunks, tail)) {
                munmap(mData, mMapped);
                mData = nullptr;
            }
        }
        close(fd);
    }
    ~HugeText()
    {
        if (mData) munmap(mData, mMapped);
    }
    HugeText(const HugeText &) = delete;
    HugeText &operator=(const HugeText &) = delete;

    bool ok() const { return mData; }
    std::string_view view() const { return {mData, mSize}; }

private:
    static constexpr size_t kChunk = size_t(2) << 20, kPage = 4096;

    bool fill(int fd, size_t chunks, const std::string &tail)
    {
        if (ftruncate(fd, kChunk) != 0) return false;
        void *block = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (block == MAP_FAILED) return false;
        std::memset(block, 'x', kChunk);
        munmap(block, kChunk);
        for (size_t i = 0; i < chunks; ++i)
            if (mmap(mData + i * kChunk, kChunk, PROT_READ, MAP_SHARED | MAP_FIXED | MAP_POPULATE,
                     fd, 0) == MAP_FAILED)
                return false;
        char *last = mData + chunks * kChunk;
        if (mmap(last, kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                 0) == MAP_FAILED)
            return false;
        std::memcpy(last, tail.data(), tail.size());
        return true;
    }

    char *mData = nullptr;
    size_t mMapped, mSize;
};

} // namespace

TEST(SepItem, WalksATextBeyondTwoGiB)
{
    // 2 GiB of 'x' and then "xx;7;8": three items, the last two beyond an int offset.
    HugeText text(1024, "xx;7;8");
    if (!text.ok()) GTEST_SKIP() << "no room to map a 2 GiB text";
    const size_t first = text.view().size() - 4;
    ASSERT_GT(first, size_t(INT_MAX));

    std::vector<size_t> sizes;
    std::vector<std::string> tail;
    size_t off = 0;
    for (std::string_view it; !(it = sepItem(text.view(), 0, ';', &off)).empty();) {
        ASSERT_LT(sizes.size(), 3u) << "the walk goes on past the end";
        sizes.push_back(it.size());
        if (it.size() < 8) tail.emplace_back(it);
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{first, 1, 1}));
    EXPECT_EQ(tail, (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(off, text.view().size());

    // An int offset cannot move past the item that crosses its limit: the walk ends there
    // instead of wrapping round to the start. (Started near the limit, so as not to read all of
    // the text again.)
    int intOff = INT_MAX - 10;
    EXPECT_EQ(sepItemIntOff(text.view(), 0, ';', &intOff), "");
    EXPECT_EQ(intOff, INT_MAX - 10);
}

TEST(SepItem, IntOffsetUpToItsLimit)
{
    struct Row {
        const char *what;
        std::string text;
        int off, level;
        const char *item;
        int offAfter;
    } rows[] = {
        {"walks", "a;bc;d", 2, 0, "bc", 5},
        {"negative offset counts as 0", "a;b", -7, 0, "a", 2},
        {"negative level", "a;b", 0, -1, "", 0},
        {"offset at the end", "a;b", 3, 0, "", 3},
        {"by number from the offset", "a;b;c;d", 2, 1, "c", 6},
        {"empty item moves on", "a;;b", 2, 0, "", 3},
        {"not found leaves the offset", "a;b", 0, 5, "", 0},
    };
    for (const Row &r : rows) {
        int off = r.off;
        EXPECT_EQ(sepItemIntOff(r.text, r.level, ';', &off), r.item) << r.what;
        EXPECT_EQ(off, r.offAfter) << r.what;
    }
}
