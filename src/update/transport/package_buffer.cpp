#include "update/transport/package_buffer.hpp"

#include <algorithm>
#include <system_error>

#include "platform/large_pages.hpp"

namespace kavora::update {
namespace {

// At most this much is digested between two looks at the lock, so that a growing package waits at most that
// long for the digesting thread to let go of the old block.
constexpr std::size_t digestSlice = 256 * 1024;
// The digesting thread is woken when this much waits for it (or at the end): fewer wake-ups than one per chunk.
constexpr std::size_t wakeAfter = 64 * 1024;

}  // namespace

PackageBuffer::PackageBuffer(PackageDigester* digester) : digester_(digester) {
    if (!digester_) return;
    try {
        worker_ = std::thread([this] { digestAsTheyCome(); });
    } catch (const std::system_error&) {
        // No thread to be had: append() digests each piece itself, as the download did before.
    }
}

PackageBuffer::~PackageBuffer() {
    if (!worker_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        ending_ = Ending::Now;
    }
    changed_.notify_all();
    worker_.join();
}

void PackageBuffer::append(std::span<const char> piece) {
    if (bytes_.capacity() - bytes_.size() < piece.size()) grow(bytes_.size() + piece.size());
    const auto* from = reinterpret_cast<const std::uint8_t*>(piece.data());
    bytes_.insert(bytes_.end(), from, from + piece.size());
    if (!digester_) return;
    if (!worker_.joinable()) {
        digester_->add(std::span(bytes_).last(piece.size()));
        return;
    }
    bool wake = false;
    {
        const std::lock_guard lock(mutex_);
        published_ = bytes_.size();
        wake = idle_ && published_ - digested_ >= wakeAfter;
    }
    if (wake) changed_.notify_all();
}

// Grows by doubling, as std::vector would, but each new block is offered large pages before anything is written
// to it: with 4 KiB pages a 256 MiB package costs some 130,000 page faults.
void PackageBuffer::grow(std::size_t needed) {
    constexpr std::size_t largeBlock = 2 * 1024 * 1024;
    std::vector<std::uint8_t> bigger;
    bigger.reserve(std::max(bytes_.capacity() * 2, needed));
    if (bigger.capacity() >= largeBlock) platform::adviseLargePages(bigger.data(), bigger.capacity());
    bigger.insert(bigger.end(), bytes_.begin(), bytes_.end());
    {
        std::unique_lock lock(mutex_);
        growing_ = true;  // the digesting thread starts no new slice until the bytes have moved
        changed_.wait(lock, [this] { return !reading_; });
        bytes_.swap(bigger);
        base_ = bytes_.data();
        growing_ = false;
    }
    changed_.notify_all();
}

void PackageBuffer::digestAsTheyCome() {
    std::unique_lock lock(mutex_);
    for (;;) {
        idle_ = true;
        changed_.wait(lock, [this] {
            return ending_ == Ending::Now ||
                   (!growing_ && (ending_ == Ending::AfterTheLastByte || published_ > digested_));
        });
        idle_ = false;
        if (ending_ == Ending::Now || (ending_ == Ending::AfterTheLastByte && published_ == digested_)) return;
        const std::span piece(base_ + digested_, std::min(published_ - digested_, digestSlice));
        reading_ = true;
        lock.unlock();
        digester_->add(piece);
        lock.lock();
        reading_ = false;
        digested_ += piece.size();
        changed_.notify_all();  // a growing package may wait for the old block
    }
}

std::vector<std::uint8_t> PackageBuffer::finish() {
    if (worker_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            ending_ = Ending::AfterTheLastByte;
        }
        changed_.notify_all();
        worker_.join();
    }
    return std::move(bytes_);
}

}  // namespace kavora::update
